/*
 * Runs a program on a headless X server and lets a test drive it the way a user would. The Xvfb
 * server, the program and the xdotool calls are all started through ChildProcess, which ends them
 * when it is destroyed. The display has to exist first, since its name is what the client and the
 * program run connect to. DesktopClient reads windows, titles and pixels over its own Xlib
 * connection, but sends pointer and keyboard input through xdotool. Callers give points relative
 * to a window, and these are turned into screen coordinates just before use.
 */
#include "Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {
namespace {

Display* Dpy(void* d) {
    return static_cast<Display*>(d);
}

// Xlib's default handler ends the process on an X error. Returning instead lets the failed call
// report through its own result, which the callers check. The handler applies to the whole
// process.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// Drops each inherited entry whose key is in `env`, then appends `env` itself. With DISPLAY=:0
// inherited and DISPLAY set to :99 in `env`, the child sees just :99. Duplicate keys within `env`
// are not merged.
std::vector<std::string> MergedEnvironment(const ChildProcess::Env& env) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : env)
            replaced = replaced || k == key;
        if (!replaced)
            out.push_back(entry);
    }
    for (const auto& [k, v] : env)
        out.push_back(k + "=" + v);
    return out;
}

// The pointers refer into `strings`, which must outlive the result and stay unchanged. The closing
// null marks the end of the array for execve.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

std::filesystem::path ProgramPath() {
    return TARVOLO_PROGRAM_PATH;
}

// --- ChildProcess -------------------------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::filesystem::path& workDir, const Env& env, int keepFd,
                           const std::filesystem::path& output) {
    // Everything the child needs is prepared before fork: between fork and exec only
    // async-signal-safe calls are allowed.
    std::vector<std::string> args = argv;
    std::vector<std::string> envStrings = MergedEnvironment(env);
    std::vector<char*> cargs = CStrings(args);
    std::vector<char*> cenv = CStrings(envStrings);
    const std::string dir = workDir.string();
    // Append mode lets stdout and stderr share the file without overwriting each other. If the
    // file can't be opened, the child keeps the parent's output.
    const int outFd =
        output.empty() ? -1 : open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Taken before the fork so that the child can tell whether its parent is still the same
    // process.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Has the kernel kill the child when its parent dies, so a crashed test leaves no server
        // or program behind. A parent that died before this call would trigger no signal, hence
        // the comparison that follows.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (outFd >= 0) {
            dup2(outFd, 1);
            dup2(outFd, 2);
        }
        // Close every inherited descriptor except the standard ones and the one asked for.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                close(fd);
        // There is no PATH search, so argv[0] must be a path. execve returns only on failure, and
        // the child then leaves with 127 without running the parent's exit handlers.
        execve(cargs[0], cargs.data(), cenv.data());
        _exit(127);
    }
    if (outFd >= 0)
        close(outFd);
}

// Waiting after the kill collects the exit status, so no zombie process stays behind.
ChildProcess::~ChildProcess() {
    if (Running()) {
        Kill(SIGKILL);
        WaitForExit(5s);
    }
}

// Also collects the exit status. waitpid hands it out once, so it is kept in status_ and later
// calls answer from there.
bool ChildProcess::Running() {
    if (status_ || pid_ <= 0)
        return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        // Death by signal is reported the way shells do it: SIGKILL, number 9, gives 128 + 9 =
        // 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return r == 0;
}

// Polls Running() every 10 ms. A timeout gives nullopt and leaves the child running.
std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
    return status_;
}

// Checks first, because the pid of a collected child may already belong to another process.
void ChildProcess::Kill(int signal) {
    if (Running())
        kill(pid_, signal);
}

// --- XvfbDisplay --------------------------------------------------------------------------

XvfbDisplay::XvfbDisplay(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The write end of the pipe is passed as the descriptor to keep, or the child would close it
    // before Xvfb could report. Xvfb picks a free display number itself.
    server_.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                             "-screen", "0", screen, "-nolisten", "tcp"},
                    dir_.path(), ChildProcess::Env{}, fds[1], dir_.path() / "xvfb.log");
    // With our copy of the write end closed, read() reports the end of the pipe if Xvfb dies,
    // instead of waiting out the ten seconds.
    close(fds[1]);
    // Xvfb writes the display number and a line feed once it accepts connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits at most 100 ms at a time so that the deadline is checked even when nothing
        // arrives.
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1)
            break;
        if (c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    // Reading "99" and a line feed gives ":99". If no digit came, the name is left unset.
    if (!number.empty())
        name_ = ":" + number;
}

// --- DesktopClient ------------------------------------------------------------------------

DesktopClient::DesktopClient(const XvfbDisplay& display) : displayName_(display.name()) {
    XSetErrorHandler(&IgnoreXErrors); // a window may vanish between two calls
    display_ = XOpenDisplay(displayName_.c_str());
    if (!display_)
        throw std::runtime_error("cannot open display " + displayName_);
}

DesktopClient::~DesktopClient() {
    if (display_)
        XCloseDisplay(Dpy(display_));
}

std::string DesktopClient::Title(XWindowId window) {
    Display* d = Dpy(display_);
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Prefers the UTF-8 title and falls back to the older WM_NAME below. The length counts 32-bit
    // units, so 1024 covers 4096 bytes.
    if (XGetWindowProperty(d, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(d, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

bool DesktopClient::IsVisible(XWindowId window) {
    // IsViewable means that the window and all its ancestors are mapped. For a destroyed window
    // the attribute call fails and the answer is false.
    XWindowAttributes a{};
    return XGetWindowAttributes(Dpy(display_), window, &a) && a.map_state == IsViewable;
}

// Looks at direct children of the root, so windows put inside frames by a window manager would not
// be found. The children come bottom-most first, so of two equal titles the lower window wins.
std::optional<XWindowId> DesktopClient::FindVisibleWindow(const std::string& title) {
    Display* d = Dpy(display_);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return std::nullopt;
    std::optional<XWindowId> found;
    for (unsigned int i = 0; i < n && !found; ++i)
        if (IsVisible(children[i]) && Title(children[i]) == title)
            found = children[i];
    if (children)
        XFree(children);
    return found;
}

std::optional<XWindowId> DesktopClient::WaitForVisibleWindow(const std::string& title,
                                                             std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Searches before looking at the clock, so even a zero timeout gets one attempt.
    for (;;) {
        if (auto w = FindVisibleWindow(title))
            return w;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

QRect DesktopClient::ClientGeometry(XWindowId window) {
    Display* d = Dpy(display_);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, window, &a))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent window; translating the window's own
    // origin gives its place on the screen.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

// Waits for the tool to finish, up to ten seconds, so that successive actions keep their order.
void DesktopClient::RunXdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess tool(argv, std::filesystem::current_path(), {{"DISPLAY", displayName_}});
    tool.WaitForExit(10s);
}

void DesktopClient::Hover(XWindowId window, QPoint client) {
    // For a window at (415, 160), the client point (2, 470) becomes (417, 630) on the screen.
    const QPoint p = ClientGeometry(window).topLeft() + client;
    RunXdotool({"mousemove", "--sync", std::to_string(p.x()), std::to_string(p.y())});
}

void DesktopClient::Click(XWindowId window, QPoint client) {
    Hover(window, client);
    RunXdotool({"click", "1"});
}

void DesktopClient::DoubleClick(XWindowId window, QPoint client) {
    Hover(window, client);
    // Both clicks come from one xdotool call, so the 80 ms between them does not depend on how
    // fast a process starts.
    RunXdotool({"click", "--repeat", "2", "--delay", "80", "1"});
}

void DesktopClient::TypeText(const std::string& text) {
    // The "--" ends the options, so text that begins with a dash is still typed.
    RunXdotool({"type", "--delay", "15", "--", text});
}

void DesktopClient::Key(const std::string& keys) {
    RunXdotool({"key", "--", keys});
}

QImage DesktopClient::Screenshot(XWindowId window) {
    Display* d = Dpy(display_);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable)
        return {};
    // X refuses the image if the window reaches past the screen edge, and the result is then a
    // null QImage.
    XImage* xi = XGetImage(d, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!xi)
        return {};
    // Component positions from the visual's masks: 24-bit TrueColor puts red in 0xff0000.
    auto shiftOf = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    const int rs = shiftOf(xi->red_mask), gs = shiftOf(xi->green_mask), bs = shiftOf(xi->blue_mask);
    QImage image(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < a.width; ++x) {
            const unsigned long px = XGetPixel(xi, x, y);
            // With shifts 16, 8 and 0, the pixel 0xff514e becomes red 255, green 81, blue 78.
            line[x] = qRgb((px >> rs) & 0xff, (px >> gs) & 0xff, (px >> bs) & 0xff);
        }
    }
    // Frees the X pixels too; `image` holds its own copy.
    XDestroyImage(xi);
    return image;
}

// Asks the program to close the window, as a window manager's close button does. True means that
// the message was sent, so callers still have to wait for the window to go.
bool DesktopClient::SendCloseRequest(XWindowId window) {
    Display* d = Dpy(display_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(d, window, False, NoEventMask, &e) != 0;
    // Without the flush the event could sit in Xlib's output buffer until a later call.
    XFlush(d);
    return sent;
}

// --- ProgramRun ---------------------------------------------------------------------------

ProgramRun::ProgramRun(const XvfbDisplay& display, const std::filesystem::path& workDir,
                       const ChildProcess::Env& env) {
    const std::filesystem::path runtime = home_.path() / "runtime";
    std::filesystem::create_directory(runtime);
    // The XDG rules require a runtime directory that its owner alone can access.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ChildProcess::Env all{{"DISPLAY", display.name()},
                          {"HOME", home_.path().string()},
                          {"XDG_RUNTIME_DIR", runtime.string()},
                          {"QT_QPA_PLATFORM", "xcb"}};
    // Replaces defaults in place, because MergedEnvironment would pass duplicates on. A caller's
    // QT_QPA_PLATFORM thus takes the place of "xcb", and new keys are added.
    for (const auto& kv : env) {
        bool replaced = false;
        for (auto& existing : all)
            if (existing.first == kv.first) {
                existing.second = kv.second;
                replaced = true;
            }
        if (!replaced)
            all.push_back(kv);
    }
    process_.emplace(std::vector<std::string>{ProgramPath().string()}, workDir, all);
}

} // namespace testsupport
