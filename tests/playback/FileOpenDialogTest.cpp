// The file-open dialog with real widgets on Qt's offscreen platform, driven by key presses.

#include "FileOpenDialog.h"
#include "FileDialogDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <ostream>

// Googletest finds PrintTo by argument-dependent lookup, and QString lives in the global
// namespace, so this stays outside the unnamed namespace below. There, failed comparisons would
// not print the text in quotes.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// act is armed first, because ShowFileOpenDialog returns with the answer, after the dialog has
// closed. act therefore has to end the dialog itself, by reject() or by confirming a name;
// otherwise the call goes on waiting.
QString RunDialog(QWidget* owner, std::function<void(QFileDialog&)> act) {
    WhenFileDialogShows(std::move(act));
    return ui::ShowFileOpenDialog(owner);
}

bool WriteFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x", 1) == 1;
}

class FileOpenDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(start_.isValid() && music_.isValid());
        // Saved before the change, so that TearDown can go back. TearDown runs before the members
        // are destroyed, so the process has left start_ by the time that folder is removed.
        previousFolder_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(start_.path()));
        owner_.resize(410, 220);
        owner_.show();
    }
    void TearDown() override { QDir::setCurrent(previousFolder_); }

    // The current folder is start_ and the tests browse in music_. Keeping the two apart makes a
    // dialog that moves the current folder, or resolves names against it, visible.
    QTemporaryDir start_;
    QTemporaryDir music_;
    QString previousFolder_;
    QWidget owner_;
};

TEST_F(FileOpenDialogTest, ModalOverTheOwnerWithTheOtherWindowsDisabled) {
    QWidget playlist;
    QWidget about;
    playlist.show();
    about.show();
    // The expectations below sit in a callback; if it never ran they would pass unnoticed, so the
    // flag is checked at the end.
    bool ran = false;
    const QString result = RunDialog(&owner_, [&](QFileDialog& dialog) {
        ran = true;
        EXPECT_EQ(dialog.parentWidget(), &owner_);
        EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
        // Qt's modality blocks input to the owner without clearing its enabled flag. The other
        // windows are expected to have the flag itself cleared while the dialog is up and set
        // again afterwards.
        EXPECT_TRUE(owner_.isEnabled());
        EXPECT_FALSE(playlist.isEnabled());
        EXPECT_FALSE(about.isEnabled());
        EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
        dialog.reject();
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(playlist.isEnabled());
    EXPECT_TRUE(about.isEnabled());
}

TEST_F(FileOpenDialogTest, AWindowDisabledBeforeStaysDisabled) {
    QWidget other;
    other.show();
    // Disabled before the dialog opens: code that enabled every window on closing would fail here.
    other.setEnabled(false);
    RunDialog(&owner_, [](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(other.isEnabled());
}

TEST_F(FileOpenDialogTest, OneFilterShownAsStarDotStarListsNamesWithoutADot) {
    ASSERT_TRUE(WriteFile(music_.path() + "/README"));
    ASSERT_TRUE(WriteFile(music_.path() + "/song.mp3"));
    RunDialog(&owner_, [&](QFileDialog& dialog) {
        auto* filters = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(filters, nullptr);
        ASSERT_EQ(filters->count(), 1);
        // Taken literally as a wildcard, this text asks for a dot in the name. README has none, so
        // its row shows that the label is not what selects the files.
        EXPECT_EQ(filters->itemText(0), QStringLiteral("*.*"));
        dialog.setDirectory(music_.path());
        auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        const auto shown = [list] {
            QStringList names;
            // The file model is a tree, so rows are counted under the view's root index, which is
            // the shown folder, and not at the top of the model.
            const QModelIndex root = list->rootIndex();
            for (int r = 0; r < list->model()->rowCount(root); ++r)
                names << list->model()->index(r, 0, root).data().toString();
            return names;
        };
        // The model fills the folder in the background, so the rows arrive some time after
        // setDirectory. qWaitFor handles events between checks, which lets them in.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown().size() == 2; }, 5000))
            << shown().join(',').toStdString();
        EXPECT_TRUE(shown().contains("README"));
        EXPECT_TRUE(shown().contains("song.mp3"));
        dialog.reject();
    });
}

TEST_F(FileOpenDialogTest, TypedPathOfAnExistingFile) {
    const QString song = music_.path() + "/song.mp3";
    ASSERT_TRUE(WriteFile(song));
    const QString result =
        RunDialog(&owner_, [&](QFileDialog& dialog) { TypeAndReturn(dialog, song); });
    EXPECT_EQ(result, song);
    EXPECT_EQ(QDir::currentPath(), start_.path());
}

TEST_F(FileOpenDialogTest, NameOfAMissingFileInAnExistingFolderIsReturnedAsTyped) {
    const QString missing = music_.path() + "/not here.mp3";
    const QString result =
        RunDialog(&owner_, [&](QFileDialog& dialog) { TypeAndReturn(dialog, missing); });
    EXPECT_EQ(result, missing);
}

TEST_F(FileOpenDialogTest, RelativeNameIsTakenInTheShownFolder) {
    const QString result = RunDialog(&owner_, [&](QFileDialog& dialog) {
        // The current folder is still start_, so a name resolved against it would come back under
        // the wrong folder.
        dialog.setDirectory(music_.path());
        TypeAndReturn(dialog, QStringLiteral("Песня без файла"));
    });
    EXPECT_EQ(result, music_.path() + QStringLiteral("/Песня без файла"));
}

TEST_F(FileOpenDialogTest, MissingFolderKeepsTheDialogOpen) {
    bool stayedOpen = false;
    const QString result = RunDialog(&owner_, [&](QFileDialog& dialog) {
        TypeAndReturn(dialog, music_.path() + "/no such folder/song.mp3");
        // Lets a close that is still queued take effect before visibility is read.
        QApplication::processEvents();
        stayedOpen = dialog.isVisible();
        dialog.reject();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(result.isEmpty());
}

TEST_F(FileOpenDialogTest, BrowsingLeavesTheCurrentFolderAlone) {
    const QString result = RunDialog(&owner_, [&](QFileDialog& dialog) {
        // A folder typed and confirmed is opened in the dialog, not returned.
        TypeAndReturn(dialog, music_.path());
        QApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.directory().absolutePath(), music_.path());
        dialog.reject();
    });
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(QDir::currentPath(), start_.path());
}

TEST_F(FileOpenDialogTest, PathBeyondThePlatformLimitGivesNothing) {
    // Folders of about 3800 bytes, then a name that makes the whole path 4095 bytes (the most a
    // path may have without its terminating zero) or one more.
    QString folder = music_.path();
    const QString step(200, u'd');
    // The limit counts encoded bytes, so the encoded name is measured. Each round adds 201 bytes:
    // a temporary folder of 30 bytes needs 19 rounds and ends at 30 + 3819 = 3849.
    while (QFile::encodeName(folder).size() < 3800)
        folder += u'/' + step;
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const qsizetype length : {4095, 4096}) {
        // The 1 is the slash. With a folder of 3849 bytes the names have 245 and 246 bytes.
        // Staying within 255, the usual limit for one name, leaves the length of the whole path as
        // the thing tested.
        const qsizetype nameLength = length - QFile::encodeName(folder).size() - 1;
        ASSERT_GT(nameLength, 0);
        ASSERT_LE(nameLength, 255);
        const QString path = folder + u'/' + QString(nameLength, u'n');
        const QString result =
            RunDialog(&owner_, [&](QFileDialog& dialog) { SetNameAndReturn(dialog, path); });
        EXPECT_EQ(result, length == 4095 ? path : QString()) << length;
    }
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // home is declared before app and so destroyed after it: the folder is still there while the
    // toolkit shuts down.
    KeepToolkitStateIn(home.path());
    // QApplication picks its platform plugin while it is constructed, so the variable has to be
    // set by then. A value given from outside is kept, which allows a run on another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
