// "Открыть MP3" in the real program's main window on Qt's offscreen platform, with the real
// engine: the link is clicked, the dialog answered by key presses, and the engine, the status
// line and the counter looked at afterwards.

#include "AboutWindow.h"
#include "ControlNumbers.h"
#include "ControlRegistry.h"
#include "Controls.h"
#include "ElapsedTime.h"
#include "Engine.h"
#include "FileDialogDriver.h"
#include "PlaylistWindow.h"
#include "StartUp.h"
#include "StreamControl.h"
#include "TimerSlots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <ostream>
#include <sys/stat.h>

// In the global namespace, where QString is declared and googletest's lookup reaches it.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using playback::CurrentStream;

// Points at a local of main, set before the tests run. The folder is shared by the tests, so each
// file name belongs to one test: a leftover "ghost.mp3" would break the missing-file test, and
// mkfifo fails on a name already taken.
QTemporaryDir* Files;

// seconds of a loud tone, then as many of silence, with an ID3v1 tag.
QString MakeMp3(const QString& name, const QString& artist, const QString& year, int seconds) {
    const QString path = Files->path() + u'/' + name;
    // One arg() fills both %1 marks: 2 seconds give 2 of tone and 2 of silence, 4 in all. ffmpeg's
    // sine source runs at an eighth of full scale, a peak near 4096, which is under the 8000 the
    // level test asks for; volume=8 brings it up to full scale.
    const int rc = QProcess::execute(
        "ffmpeg",
        {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         QStringLiteral("sine=frequency=440:duration=%1,volume=8,apad=pad_dur=%1").arg(seconds),
         "-c:a", "libmp3lame", "-write_id3v1", "1", "-metadata", "artist=" + artist, "-metadata",
         "date=" + year, path});
    return rc == 0 ? path : QString();
}

// The dialog's callback has to be armed before this is called. The callers look at the results
// straight after it, so they count on the whole exchange with the dialog ending inside mouseClick.
void ClickOpenMp3() {
    QWidget* link = ui::FindControl(ids::OpenFileLink);
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// The louder channel's peak, 0..32768.
int Level() {
    // BASS packs the left peak into the low 16 bits and the right one into the high 16. For
    // 0x20004000 these are 16384 and 8192, and the result is 16384.
    const std::uint32_t level = BASS_ChannelGetLevel(CurrentStream.load());
    return std::max<int>(level & 0xffff, level >> 16);
}

// Events are handled between checks, so the program's own timers go on firing during the wait; a
// plain sleep would hold them up.
bool WaitFor(const std::function<bool()>& condition, int ms = 5000) {
    return QTest::qWaitFor(condition, ms);
}

// The program is started once in main, so the engine, the counter and the open windows carry over
// from one test to the next. A test that depends on one of them brings it to a known value first.
class OpenLocalFileTest : public testing::Test {
  protected:
    // A text that no tag line here equals, so a line left unwritten cannot pass for a new one.
    void SetUp() override { ui::SetControlText(ids::StatusLine, QStringLiteral("Информация")); }

    // Chooses path through the dialog, recording what the engine did while it was open.
    void ChooseInDialog(const QString& path) {
        WhenFileDialogShows([this, path](QFileDialog& dialog) {
            // Read before the path is typed: confirming it lets the program go on and start the
            // new stream.
            streamWhileOpen_ = CurrentStream.load();
            TypeAndReturn(dialog, path);
        });
        ClickOpenMp3();
    }

    // Starts at 1 so that a later 0 proves two things: the callback ran, and no stream was current
    // while the dialog was open.
    std::uint32_t streamWhileOpen_ = 1;
};

TEST_F(OpenLocalFileTest, ChosenMp3PlaysAndShowsItsTagLine) {
    const QString song = MakeMp3("tone.mp3", "Some Band", "1999", 2);
    ASSERT_FALSE(song.isEmpty());
    // A value the counter would need 42 seconds to reach again, so anything lower afterwards means
    // that it was restarted.
    playback::Seconds.store(42);

    ChooseInDialog(song);

    EXPECT_EQ(ui::ControlText(ids::StatusLine), QStringLiteral("Some Band     tone.mp3    1999"));
    ASSERT_NE(CurrentStream.load(), 0u);
    EXPECT_EQ(BASS_ChannelIsActive(CurrentStream.load()), BASS_ACTIVE_PLAYING);
    EXPECT_NE(playback::ProgramTimers().TimerId(playback::ElapsedSlot), 0u);
    EXPECT_LT(playback::Seconds.load(), 42);
    // The level follows the file: up during the tone, down in the silence after it.
    EXPECT_TRUE(WaitFor([] { return Level() > 8000; })) << Level();
    EXPECT_TRUE(WaitFor([] { return Level() < 100; })) << Level();
    // Still active, so the low level came from the silent half of the file and not from a stream
    // that had stopped.
    EXPECT_EQ(BASS_ChannelIsActive(CurrentStream.load()), BASS_ACTIVE_PLAYING);
}

TEST_F(OpenLocalFileTest, SecondFileStopsTheFirstWhenTheDialogOpens) {
    // Five seconds of tone and five of silence: the first file is far from its end when the second
    // dialog opens, so a stop seen there is the program's doing.
    const QString first = MakeMp3("first.mp3", "One", "2001", 5);
    const QString second = MakeMp3("second.mp3", "Two", "2002", 5);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    ChooseInDialog(first);
    // The handle is kept because CurrentStream moves on. BASS reports a freed handle as stopped,
    // so asking about the old one later still gives an answer.
    const std::uint32_t firstStream = CurrentStream.load();
    ASSERT_EQ(BASS_ChannelIsActive(firstStream), BASS_ACTIVE_PLAYING);

    // Starts as playing, so the check below fails if the callback never runs.
    std::uint32_t firstActiveWhileOpen = BASS_ACTIVE_PLAYING;
    WhenFileDialogShows([&](QFileDialog& dialog) {
        streamWhileOpen_ = CurrentStream.load();
        firstActiveWhileOpen = BASS_ChannelIsActive(firstStream);
        TypeAndReturn(dialog, second);
    });
    ClickOpenMp3();

    EXPECT_EQ(streamWhileOpen_, 0u);
    EXPECT_EQ(firstActiveWhileOpen, BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelIsActive(firstStream), BASS_ACTIVE_STOPPED);
    EXPECT_NE(CurrentStream.load(), firstStream);
    EXPECT_EQ(BASS_ChannelIsActive(CurrentStream.load()), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(ui::ControlText(ids::StatusLine), QStringLiteral("Two     second.mp3    2002"));
}

TEST_F(OpenLocalFileTest, CancelStopsTheSoundKeepsTheLineAndRestartsTheCounter) {
    const QString song = MakeMp3("playing.mp3", "Now", "2003", 5);
    ASSERT_FALSE(song.isEmpty());
    ChooseInDialog(song);
    const std::uint32_t playing = CurrentStream.load();
    ASSERT_EQ(BASS_ChannelIsActive(playing), BASS_ACTIVE_PLAYING);
    // Taken after the file was chosen: cancelling must leave this tag line and not bring back the
    // text from SetUp.
    const QString line = ui::ControlText(ids::StatusLine);
    playback::Seconds.store(42);

    WhenFileDialogShows([&](QFileDialog& dialog) {
        streamWhileOpen_ = CurrentStream.load();
        EXPECT_EQ(BASS_ChannelIsActive(playing), BASS_ACTIVE_STOPPED);
        dialog.reject();
    });
    ClickOpenMp3();

    EXPECT_EQ(streamWhileOpen_, 0u);
    EXPECT_EQ(CurrentStream.load(), 0u);
    EXPECT_EQ(ui::ControlText(ids::StatusLine), line);
    EXPECT_LT(playback::Seconds.load(), 42);
    EXPECT_NE(playback::ProgramTimers().TimerId(playback::ElapsedSlot), 0u);
    // It counts on from zero while nothing plays.
    const std::int32_t tenths = playback::Tenths.load();
    EXPECT_TRUE(WaitFor([&] { return playback::Tenths.load() != tenths; }));
}

TEST_F(OpenLocalFileTest, MissingFileGivesSilenceAndTheBareLine) {
    // The path is confirmed as typed although no such file exists, so it is the player that meets
    // the missing file, not the dialog.
    ChooseInDialog(Files->path() + "/ghost.mp3");
    EXPECT_EQ(streamWhileOpen_, 0u);
    EXPECT_EQ(CurrentStream.load(), 0u);
    EXPECT_EQ(ui::ControlText(ids::StatusLine), QStringLiteral("     ghost.mp3    "));
}

TEST_F(OpenLocalFileTest, FileTheEngineRefusesStillShowsItsTag) {
    const QString path = Files->path() + "/notes.mp3";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The block has no "TAG" mark and is still read by position, artist at 33 and year at 93. It
    // follows 10 * 22 = 220 bytes of text, so it fills bytes 220 to 347 of the file.
    QByteArray block(128, '\0');
    block.replace(33, 5, "Notes");
    block.replace(93, 4, "1980");
    file.write(QByteArray("plain text, not audio\n").repeated(10) + block);
    // Closing flushes QFile's buffer; until then the program could find the file shorter than what
    // was written.
    file.close();

    ChooseInDialog(path);
    EXPECT_EQ(CurrentStream.load(), 0u);
    EXPECT_EQ(ui::ControlText(ids::StatusLine), QStringLiteral("Notes     notes.mp3    1980"));
}

TEST_F(OpenLocalFileTest, PlaylistAndAboutWindowsAreDisabledWhileTheDialogIsOpen) {
    // Both windows have to exist before the click, or there would be nothing for the dialog to
    // disable.
    stations::OpenPlaylistWindow();
    stations::OpenAboutWindow();
    ui::Window* playlist = ui::FindWindow(ids::PlaylistWindow);
    ui::Window* about = ui::FindWindow(ids::AboutWindow);
    ASSERT_TRUE(playlist && about);
    bool ran = false;
    WhenFileDialogShows([&](QFileDialog& dialog) {
        ran = true;
        EXPECT_EQ(dialog.parentWidget(), ui::FindWindow(ids::MainWindow));
        EXPECT_FALSE(playlist->isEnabled());
        EXPECT_FALSE(about->isEnabled());
        EXPECT_TRUE(ui::FindWindow(ids::MainWindow)->isEnabled());
        dialog.reject();
    });
    ClickOpenMp3();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(playlist->isEnabled());
    EXPECT_TRUE(about->isEnabled());
}

TEST_F(OpenLocalFileTest, FifoGivesSilenceAndTheBareLine) {
    // Opening a FIFO waits for a writer that never comes: a player that tried would be stuck,
    // at the latest when it shuts down and waits for its decoder.
    const QString path = Files->path() + "/pipe.mp3";
    // The mode lets this user read, so the silence has to come from the kind of file and not from
    // a refused permission.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    ChooseInDialog(path);
    EXPECT_EQ(CurrentStream.load(), 0u);
    EXPECT_EQ(ui::ControlText(ids::StatusLine), QStringLiteral("     pipe.mp3    "));
}

} // namespace

int main(int argc, char** argv) {
    // Declared before the application and therefore removed after it is gone.
    QTemporaryDir scratch;
    // The player reads its volume file from the current folder: a scratch folder too.
    KeepToolkitStateIn(scratch.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir::setCurrent(scratch.path());
    QTemporaryDir files;
    Files = &files;

    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // Needs the QApplication, as it builds the windows that the tests click in.
    app::StartUp();
    // The result is held back so that ShutDown runs while the application and both folders still
    // exist; their destructors follow when main returns.
    const int rc = RUN_ALL_TESTS();
    app::ShutDown();
    return rc;
}
