// The volume through the real program on a headless display: a click on "Vol -" and a close
// request rewrite vol.pcs, and without vol.pcs closing creates nothing.

#include "ControlNumbers.h"
#include "Desktop.h"
#include "MainControls.h"
#include "MainWindowLayout.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// "Громкость" and "Нет " in Windows-1251.
const std::string kKey = "\xC3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC";
const std::string kNo = "\xCD\xE5\xF2 ";
const std::string kPlaylistTitle = "Плейлист";
const std::string kAboutTitle = "Информация о программе";

class VolumeOnDisplay : public testing::Test {
  protected:
    void Start() {
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        run.emplace(display, workDir.path());
        client.emplace(display);
        window = client->WaitForVisibleWindow(std::string(app::MainTitle), 15s);
        ASSERT_TRUE(window) << "no visible main window";
    }
    QImage VolumeFieldPixels() {
        return client->Screenshot(*window).copy(MainControlRect(ids::VolumeField));
    }
    // Opens a secondary window by its link and sends it a close request; true once it is gone.
    bool OpenAndClose(int link, const std::string& title) {
        client->Click(*window, MainControlRect(link).center());
        const std::optional<XWindowId> other = client->WaitForVisibleWindow(title, 10s);
        if (!other || !client->SendCloseRequest(*other))
            return false;
        for (int i = 0; i < 100; ++i) {
            if (!client->IsVisible(*other))
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    void CloseAndWaitForExit() {
        ASSERT_TRUE(client->SendCloseRequest(*window));
        EXPECT_EQ(run->WaitForExit(10s), std::optional<int>(0));
    }

    XvfbDisplay display;
    TempDir workDir;
    std::optional<ProgramRun> run;
    std::optional<DesktopClient> client;
    std::optional<XWindowId> window;
};

TEST_F(VolumeOnDisplay, OneStepDownIsWrittenOnClose) {
    PutFile(workDir.path() / "vol.pcs", kKey + "=75");
    ASSERT_NO_FATAL_FAILURE(Start());
    // Away from the links, so no hover colour is in the picture.
    client->Hover(*window, {405, 215});
    std::this_thread::sleep_for(300ms);
    const QImage before = VolumeFieldPixels();

    client->Click(*window, MainControlRect(ids::VolumeDownLink).center());
    client->Hover(*window, {405, 215});
    // The field's text changes from 75 to 73 once the click is handled.
    bool changed = false;
    for (int i = 0; i < 50 && !changed; ++i) {
        std::this_thread::sleep_for(100ms);
        changed = VolumeFieldPixels() != before;
    }
    EXPECT_TRUE(changed) << "VolumeField did not change after the click";

    CloseAndWaitForExit();
    EXPECT_EQ(FileBytes(workDir.path() / "vol.pcs"), kKey + " = 73\r\n");
}

TEST_F(VolumeOnDisplay, ClosingEveryWindowWithoutTheFileCreatesNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    client->Click(*window, MainControlRect(ids::VolumeUpLink).center());
    EXPECT_TRUE(OpenAndClose(ids::PlaylistLink, kPlaylistTitle));
    EXPECT_TRUE(OpenAndClose(ids::AboutLink, kAboutTitle));
    CloseAndWaitForExit();
    EXPECT_TRUE(fs::is_empty(workDir.path()));
}

TEST_F(VolumeOnDisplay, EveryWindowsCloseRequestSaves) {
    const fs::path file = workDir.path() / "vol.pcs";
    PutFile(file, "");
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(OpenAndClose(ids::PlaylistLink, kPlaylistTitle));
    EXPECT_EQ(FileBytes(file), kKey + " = " + kNo + "\r\n");

    client->Click(*window, MainControlRect(ids::VolumeUpLink).center());
    EXPECT_TRUE(OpenAndClose(ids::AboutLink, kAboutTitle));
    EXPECT_EQ(FileBytes(file), kKey + " = 2\r\n");

    client->Click(*window, MainControlRect(ids::VolumeUpLink).center());
    CloseAndWaitForExit();
    EXPECT_EQ(FileBytes(file), kKey + " = 4\r\n");
}

} // namespace
