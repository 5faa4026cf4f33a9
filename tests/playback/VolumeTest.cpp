// The volume operations against a real vol.pcs in a scratch working folder, with a real
// label registered as VolumeField and the engine's volume call recorded.

#include "Volume.h"
#include "Engine.h"
#include "TextCodec.h"

#include "ControlRegistry.h"
#include "ScratchFiles.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

// The engine here only records what the volume operations hand it.
static std::vector<float> engineVolumes;
// Defined at global scope because the volume code links against this symbol. Inside the unnamed
// namespace it would have internal linkage and would not be found.
bool BASS_SetVolume(float volume) {
    engineVolumes.push_back(volume);
    return true;
}

using namespace playback;

namespace {

// "Громкость" and "Нет " in Windows-1251.
const std::string kKey = "\xC3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC";
// The trailing space is part of the text. It is written to the file but trimmed on loading, so the
// field holds four bytes in the first session and three after a restart.
const std::string kNo = "\xCD\xE5\xF2 ";
// "Громкость" as UTF-8 with Cyrillic letters, and in the byte-for-code-point form.
const std::string kKeyTypedUtf8 =
    "\xD0\x93\xD1\x80\xD0\xBE\xD0\xBC\xD0\xBA\xD0\xBE\xD1\x81\xD1\x82\xD1\x8C";
// Each Windows-1251 byte is taken as a code point of the same number and then encoded: C3 becomes
// U+00C3, stored as C3 83. This differs from the typed form above, so the two are separate keys.
const std::string kKeyMapped =
    "\xC3\x83\xC3\xB0\xC3\xAE\xC3\xAC\xC3\xAA\xC3\xAE\xC3\xB1\xC3\xB2\xC3\xBC";
const std::string kNoMapped = "\xC3\x8D\xC3\xA5\xC3\xB2 ";
const std::string kMark = "\xEF\xBB\xBF";

// Gives each test its own working folder, because vol.pcs is opened by a relative name. It also
// resets the state that outlives a test: the field's text, VolumeSetting and the recorded engine
// calls.
class ScratchFolder : public testing::Test {
  protected:
    void SetUp() override {
        // Checked before the working folder changes, so that a failed setup does not leave tests
        // writing vol.pcs somewhere else.
        ASSERT_FALSE(dir_.path().empty());
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
        field_ = std::make_unique<QLabel>(QStringLiteral("50"));
        // Stored text may contain markup such as <b>x</b>, which the label has to show as it
        // stands.
        field_->setTextFormat(Qt::PlainText);
        ui::RegisterControl(220, field_.get());
        // A fresh start: the field as created, the setting not yet loaded.
        SetVolumeFieldText("50");
        VolumeSetting = 0;
        engineVolumes.clear();
    }
    void TearDown() override {
        // The label is unregistered before it is destroyed, so the registry is not left with a
        // dangling pointer.
        ui::UnregisterControl(220, field_.get());
        field_.reset();
        // Members are destroyed after TearDown, so the process has left the folder by the time
        // dir_ goes away.
        fs::current_path(previous_);
    }
    // Start-up: load, then the engine's volume set once after its initialisation.
    void Start() {
        // Loading does not touch the engine, so the second call is what hands over the loaded
        // volume.
        LoadVolume();
        SetMasterVolume();
    }
    // Any character other than '-' counts as a step up; the table uses '+'.
    void Click(char link) {
        if (link == '-')
            VolumeDown();
        else
            VolumeUp();
    }
    void ExpectField(const std::string& bytes) {
        EXPECT_EQ(VolumeFieldText(), bytes);
        // The size is passed explicitly because a value may contain a NUL byte, which would
        // otherwise end the text early.
        EXPECT_EQ(field_->text(), FromCp1251(QByteArrayView(bytes.data(), bytes.size())));
    }

    ScratchDirectory dir_;
    fs::path previous_;
    std::unique_ptr<QLabel> field_;
};

struct VolumeCase {
    const char* name;
    std::optional<std::string> file; // std::nullopt: no vol.pcs
    bool readOnly;
    std::string clicks;
    std::string field;
    // The number read from the field's text, which may look different: "40 %" gives 40 and "$32"
    // gives 50.
    std::int32_t setting;
    float engine;                     // the last volume the engine got
    std::optional<std::string> saved; // vol.pcs after a close request
};

void PrintTo(const VolumeCase& c, std::ostream* os) {
    *os << c.name;
}

// ScratchFolder already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class VolumeTableTest : public ScratchFolder, public testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeTableTest, LoadClickSave) {
    const VolumeCase& c = GetParam();
    if (c.file)
        PutFile("vol.pcs", *c.file);
    // The file has to exist and be filled before write permission is taken away, so a read-only
    // row must also supply a file.
    if (c.readOnly)
        fs::permissions("vol.pcs", fs::perms::owner_read | fs::perms::group_read);
    Start();
    for (char link : c.clicks)
        Click(link);
    ExpectField(c.field);
    EXPECT_EQ(VolumeSetting, c.setting);
    // Fatal on purpose, since back() on an empty vector is undefined behaviour.
    ASSERT_FALSE(engineVolumes.empty());
    EXPECT_FLOAT_EQ(engineVolumes.back(), c.engine);
    // Every window's close request saves; the result must not depend on how many.
    SaveVolume();
    SaveVolume();
    // For rows without a file both sides are std::nullopt, which proves that saving did not create
    // one.
    EXPECT_EQ(FileBytes("vol.pcs"), c.saved);
}

// A click moves the number by 2. Going down needs a number above 0, going up is refused above 100,
// and nothing is clamped: from 1, "--" gives -1 and then stays there; from 99, "++" gives 101 and
// stays; from 250, "+--" ignores the plus and ends at 246. Only the engine's value is limited, to
// 0 through 1. A click without effect leaves the text alone too, so an empty file still shows the
// default word after "-".
const VolumeCase kVolumeCases[] = {
    {"NoFile", std::nullopt, false, "", "50", 50, 0.5f, std::nullopt},
    {"NoFileStepped", std::nullopt, false, "-", "48", 48, 0.48f, std::nullopt},
    {"EmptyFile", ""s, false, "", kNo, 0, 0.0f, kKey + " = " + kNo + "\r\n"},
    {"EmptyFileDownDoesNothing", ""s, false, "-", kNo, 0, 0.0f, kKey + " = " + kNo + "\r\n"},
    {"SavedDefaultReadsTrimmed", kKey + " = " + kNo + "\r\n", false, "", "\xCD\xE5\xF2", 0, 0.0f,
     kKey + " = \xCD\xE5\xF2\r\n"},
    {"KeyWithoutLineEnd", kKey + "=75", false, "-", "73", 73, 0.73f, kKey + " = 73\r\n"},
    {"TextAfterNumberKept", kKey + "=40 %", false, "", "40 %", 40, 0.4f, kKey + " = 40 %\r\n"},
    {"OneDownToMinusOne", kKey + "=1\r\n", false, "--", "-1", -1, 0.0f, kKey + " = -1\r\n"},
    {"MinusOneUpToOne", kKey + "=1\r\n", false, "--+", "1", 1, 0.01f, kKey + " = 1\r\n"},
    {"NinetyNineUpTo101", kKey + "=99\r\n", false, "++", "101", 101, 1.0f, kKey + " = 101\r\n"},
    {"Back to99", kKey + "=99\r\n", false, "++-", "99", 99, 0.99f, kKey + " = 99\r\n"},
    {"AboveRangeUpDoesNothing", kKey + "=250\r\n", false, "+", "250", 250, 1.0f,
     kKey + " = 250\r\n"},
    {"AboveRangeSteppedDown", kKey + "=250\r\n", false, "+--", "246", 246, 1.0f,
     kKey + " = 246\r\n"},
    {"HexText", kKey + "=$32\r\n", false, "", "$32", 50, 0.5f, kKey + " = $32\r\n"},
    {"BinaryTextStepped", kKey + "=%110010\r\n", false, "+", "52", 52, 0.52f, kKey + " = 52\r\n"},
    {"NegativeStored", kKey + "=-6\r\n", false, "-+", "-4", -4, 0.0f, kKey + " = -4\r\n"},
    {"LowerCaseFirstLetterIsAnotherKey", "\xE3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC=30\r\n", false, "",
     kNo, 0, 0.0f, "\xE3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC = 30\r\n" + kKey + " = " + kNo + "\r\n"},
    {"KeyTwice", kKey + "=10\n" + kKey + "=20\n", false, "+", "12", 12, 0.12f,
     kKey + " = 12\r\n" + kKey + " = 20\r\n"},
    {"KeyOnlyAfterHeader", "a=1\r\n[s]\r\n" + kKey + "=30\r\n", false, "", kNo, 0, 0.0f,
     "a = 1\r\n" + kKey + " = " + kNo + "\r\n[s]\r\n" + kKey + " = 30\r\n"},
    {"BlankLinesCommentsHeaders", "\r\n" + kKey + "=20\n\n  \t\n;x\r\n[a]more\r\nb=2", false, "",
     "20", 20, 0.2f, kKey + " = 20\r\n; x\r\n[a]\r\nb = 2\r\n"},
    {"LineWithoutEqualsBeforeKey", "foo\n" + kKey + "=30\n", false, "", "30", 30, 0.3f,
     "foo = \r\n" + kKey + " = 30\r\n"},
    {"SpacesAfterLastLineEnd", kKey + "=30\r\n  \t ", false, "", "30", 30, 0.3f,
     kKey + " = 30\r\n"},
    {"AnyStoredBytesGoBack", kKey + "= \x98\x01"s + '\0' + "\xFF<b>x</b>  \r\n", false, "",
     "\x98\x01"s + '\0' + "\xFF<b>x</b>", 0, 0.0f,
     kKey + " = \x98\x01"s + '\0' + "\xFF<b>x</b>\r\n"},
    {"Utf8KeyTypedInCyrillic", kMark + kKeyTypedUtf8 + "=30\r\n", false, "", kNo, 0, 0.0f,
     kMark + "\r\n" + kKeyTypedUtf8 + " = 30\r\n" + kKeyMapped + " = " + kNoMapped + "\r\n"},
    {"Utf8NextStartFindsMappedKey",
     kMark + "\r\n" + kKeyTypedUtf8 + " = 30\r\n" + kKeyMapped + " = " + kNoMapped + "\r\n", false,
     "", "\xCD\xE5\xF2", 0, 0.0f,
     kMark + "\r\n" + kKeyTypedUtf8 + " = 30\r\n" + kKeyMapped + " = \xC3\x8D\xC3\xA5\xC3\xB2\r\n"},
    {"Utf8Stepped", kMark + kKeyMapped + "=75", false, "-", "73", 73, 0.73f,
     kMark + "\r\n" + kKeyMapped + " = 73\r\n"},
    {"Utf8InvalidValueReadsEmpty", kMark + kKeyMapped + "=75\xFF\n", false, "", "", 0, 0.0f,
     kMark + "\r\n" + kKeyMapped + " = \r\n"},
    {"ReadOnly", kKey + "=30\n", true, "+", "32", 32, 0.32f, kKey + "=30\n"},
    {"ReadOnlyUnstepped", kKey + "=30\n", true, "", "30", 30, 0.3f, kKey + "=30\n"},
};

INSTANTIATE_TEST_SUITE_P(Volume, VolumeTableTest, testing::ValuesIn(kVolumeCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest does not accept spaces in test names, and "Back to99"
                             // has one.
                             std::erase(name, ' ');
                             return name;
                         });

TEST_F(ScratchFolder, SavingSixtyTwoGivesSixteenBytes) {
    // Nine key bytes, three for " = ", two digits and CR LF make sixteen.
    const std::string sixteen = "\xC3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC\x20\x3D\x20\x36\x32\x0D\x0A";
    const std::string fixtures[] = {kKey,
                                    kKey + "=",
                                    kKey + "\r\n",
                                    kKey + " = 9\n",
                                    "\t " + kKey + " \t=  9  \r",
                                    kKey + "=1\n\n\r\n"};
    for (const std::string& fixture : fixtures) {
        PutFile("vol.pcs", fixture);
        SetVolumeFieldText("62");
        // LoadVolume is not called here, so saving must work from the field's text and the present
        // file alone.
        SaveVolume();
        EXPECT_EQ(FileBytes("vol.pcs"), sixteen) << fixture;
    }
}

// In both rounds the name vol.pcs exists but gives no readable file: first a folder, then a link
// whose target is missing. Loading must leave the field at 50, and saving must not replace or
// complete what is there.
TEST_F(ScratchFolder, DirectoryOrDanglingLinkKeepsDefaults) {
    for (int kind = 0; kind < 2; ++kind) {
        if (kind == 0)
            fs::create_directory("vol.pcs");
        else
            fs::create_symlink("nowhere", "vol.pcs");
        // Both rounds share one SetUp, so the field is put back by hand.
        SetVolumeFieldText("50");
        Start();
        ExpectField("50");
        EXPECT_EQ(VolumeSetting, 50);
        EXPECT_FLOAT_EQ(engineVolumes.back(), 0.5f);
        SaveVolume();
        // Opening the link for writing would create its target, so this shows that saving did not
        // follow it.
        EXPECT_FALSE(fs::exists("nowhere"));
        EXPECT_EQ(fs::is_directory("vol.pcs"), kind == 0);
        // Removes the empty folder or the link itself, which frees the name for the next round.
        fs::remove("vol.pcs");
    }
}

TEST_F(ScratchFolder, LoadDoesNotCallTheEngine) {
    PutFile("vol.pcs", kKey + "=20");
    LoadVolume();
    // SetUp cleared the list, so any entry would come from LoadVolume.
    EXPECT_TRUE(engineVolumes.empty());
    EXPECT_EQ(VolumeSetting, 20);
}

// The result is the number divided by 100 and held within 0 to 1, so 101 gives 1.0 and -1 gives
// 0.0. The two extreme integers check that the limits hold over the whole range.
TEST(EngineVolume, DividesByHundredWithinRange) {
    EXPECT_FLOAT_EQ(EngineVolume(50), 0.5f);
    EXPECT_FLOAT_EQ(EngineVolume(2), 0.02f);
    EXPECT_FLOAT_EQ(EngineVolume(0), 0.0f);
    EXPECT_FLOAT_EQ(EngineVolume(100), 1.0f);
    EXPECT_FLOAT_EQ(EngineVolume(101), 1.0f);
    EXPECT_FLOAT_EQ(EngineVolume(-1), 0.0f);
    EXPECT_FLOAT_EQ(EngineVolume(-2147483647 - 1), 0.0f);
    EXPECT_FLOAT_EQ(EngineVolume(2147483647), 1.0f);
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication is constructed, because that is when Qt picks its platform
    // plugin. With "offscreen" no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The fixture's QLabel is a widget and needs a live QApplication, so this object has to exist
    // until all tests have run.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
