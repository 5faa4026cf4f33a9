#pragma once
// Driving the real program on a headless X display, the way a user would.
//
//   testsupport::XvfbDisplay display;                 // its own Xvfb on a free display
//   testsupport::ProgramRun run(display, workDir);    // build/tarvolo in workDir
//   testsupport::DesktopClient x(display);
//   auto window = x.WaitForVisibleWindow("Tarvolo");  // the visible top-level window
//   x.Click(*window, {120, 117});                     // client coordinates
//   QImage shot = x.Screenshot(*window);              // client area, RGB32
//   x.SendCloseRequest(*window);                      // WM_DELETE_WINDOW
//   std::optional<int> code = run.WaitForExit();      // exit code
//
// There is no window manager: windows have no frame, client coordinates start at the window's
// own origin and a close request is the ICCCM client message a window manager would send.
// Clicks, hovers and typing go through xdotool (real X input events). Every process started
// here is owned: it gets SIGKILL when its owner object goes, and when the test process dies.
// That parent-death signal belongs to the creating thread: create these objects on the test's
// main thread or in a fixture, not on a worker thread that ends before them.
// Not thread-safe: use each object from one thread.

#include "TempDir.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

using namespace std::chrono_literals;
using XWindowId = unsigned long;

// Path of the built program (build/tarvolo).
std::filesystem::path ProgramPath();

// TempDir (a private folder removed with its contents) comes from the network rig.

// An owned child process. argv[0] is the program path; env entries replace or add to the
// test's own environment. keepFd stays open in the child; output, when given, receives the
// child's stdout and stderr.
class ChildProcess {
  public:
    using Env = std::vector<std::pair<std::string, std::string>>;
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                 const Env& env, int keepFd = -1, const std::filesystem::path& output = {});
    ~ChildProcess(); // SIGKILL and reap if still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool Running();
    // Exit code, or 128 + signal number when killed by a signal; nullopt on timeout.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout = 10s);
    void Kill(int signal);

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Xvfb on a display it chooses itself (-displayfd), 24-bit, no TCP. ok() is false when the
// server did not come up within a few seconds.
class XvfbDisplay {
  public:
    explicit XvfbDisplay(int width = 1280, int height = 800);
    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; } // ":N"

  private:
    TempDir dir_;
    std::optional<ChildProcess> server_;
    std::string name_;
};

// One X client connection to the display, for looking at and poking windows.
class DesktopClient {
  public:
    explicit DesktopClient(const XvfbDisplay& display);
    ~DesktopClient();
    DesktopClient(const DesktopClient&) = delete;
    DesktopClient& operator=(const DesktopClient&) = delete;

    // A mapped (viewable) top-level window whose title is exactly `title` (UTF-8). Qt also
    // creates unmapped helper windows with the same title; those are skipped.
    std::optional<XWindowId> FindVisibleWindow(const std::string& title);
    std::optional<XWindowId> WaitForVisibleWindow(const std::string& title,
                                                  std::chrono::milliseconds timeout = 10s);
    // Is this window still mapped?
    bool IsVisible(XWindowId window);
    // Client area in root (screen) coordinates.
    QRect ClientGeometry(XWindowId window);
    std::string Title(XWindowId window);

    // Pointer actions at client coordinates; each waits for xdotool to finish.
    void Hover(XWindowId window, QPoint client);
    void Click(XWindowId window, QPoint client);
    void DoubleClick(XWindowId window, QPoint client);
    // Types UTF-8 text into whatever has the keyboard focus (click a field first).
    void TypeText(const std::string& text);
    // An xdotool key name: "Return", "ctrl+a", "BackSpace", ...
    void Key(const std::string& keys);

    // The client area as the X server holds it (RGB32).
    QImage Screenshot(XWindowId window);
    // The ICCCM WM_DELETE_WINDOW message, as the close box of a window manager sends it.
    bool SendCloseRequest(XWindowId window);

  private:
    void RunXdotool(const std::vector<std::string>& args);
    std::string displayName_;
    void* display_ = nullptr; // Display*, kept out of this header
};

// The real program (ProgramPath()) on `display`, started in `workDir`. It gets its own HOME and
// XDG_RUNTIME_DIR, QT_QPA_PLATFORM=xcb, plus `env` (which wins over those).
class ProgramRun {
  public:
    ProgramRun(const XvfbDisplay& display, const std::filesystem::path& workDir,
               const ChildProcess::Env& env = {});
    ChildProcess& process() { return *process_; }
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout = 10s) {
        return process_->WaitForExit(timeout);
    }

  private:
    TempDir home_;
    std::optional<ChildProcess> process_;
};

} // namespace testsupport
