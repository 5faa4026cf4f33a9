/*
 * Runs a real icecast2 as a child process on loopback, from a config generated in a temporary
 * folder, and steers it through its HTTP admin pages. start() loops over tryStart(), which writes
 * the config, launches the process and polls answers() until this very instance replies. The port,
 * passwords and instance id live in the object, not the process, so URLs handed out after the
 * first start stay valid over a stop and start. Queries built on adminQuery() throw when the
 * server fails to answer, while the metadata, status and log calls report failure as false or an
 * empty string.
 */
#include "IcecastServer.h"

#include "FreePort.h"
#include "HttpClient.h"
#include "WaitUntil.h"

#include <csignal>
#include <random>
#include <stdexcept>
#include <thread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr const char* kIcecastBinary = "/usr/bin/icecast2";
// Bound for one admin or status query to a running server. Generous: with the sanitizers and
// every test running at once, Icecast has been seen to leave one unanswered for 3 s.
constexpr auto kQueryTimeout = 10s;

// Sixteen random hex digits. Being plain hex, the result needs no escaping in the XML config or in
// a URL. It also makes the instance id unique.
std::string RandomPassword() {
    std::random_device rd;
    std::string out;
    static const char* hex = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out += hex[rd() & 15];
    }
    return out;
}

// For element text: the apostrophe is left alone. Each input character is looked at once, so the
// '&' of an inserted entity is not escaped again; "a&b" becomes "a&amp;b".
std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

// "live" becomes "/live", "/live" stays as it is, and an empty name becomes "/".
std::string NormalizeMount(const std::string& mount) {
    return !mount.empty() && mount.front() == '/' ? mount : "/" + mount;
}

// The argument has been moved from, so the later initialisers read options_, which therefore has
// to be declared before the members that use it. Passwords are chosen once here, which is what
// lets a restarted server accept the same credentials.
IcecastServer::IcecastServer(IcecastOptions options)
    : options_(std::move(options)), dir_("tarvolo-icecast"),
      sourcePassword_(options_.sourcePassword.empty() ? RandomPassword() : options_.sourcePassword),
      adminPassword_(options_.adminPassword.empty() ? RandomPassword() : options_.adminPassword),
      instanceId_("tarvolo-rig-" + RandomPassword()), port_(options_.port),
      asRoot_(geteuid() == 0) {
    // Must exist before the ownership change below, which hands it to the account Icecast runs as.
    std::filesystem::create_directory(dir_.file("log"));
    if (asRoot_) {
        // Icecast runs as nobody: it must reach its config through the folder and write its
        // logs and pid file there.
        chmod(dir_.path().c_str(), 0755);
        passwd* nobody = getpwnam("nobody");
        group* nogroup = getgrnam("nogroup");
        // tryStart() looks up the same two names without checking the result, relying on this
        // test.
        if (!nobody || !nogroup) {
            throw std::runtime_error("IcecastServer: no nobody:nogroup to run Icecast as");
        }
        if (chown(dir_.path().c_str(), nobody->pw_uid, nogroup->gr_gid) != 0 ||
            chown(dir_.file("log").c_str(), nobody->pw_uid, nogroup->gr_gid) != 0) {
            throw std::runtime_error("IcecastServer: cannot hand the temp folder to nobody");
        }
    }
    if (options_.startNow) {
        start();
    }
}

IcecastServer::~IcecastServer() {
    stop();
}

// Run on each start attempt, because the port may have changed since the last one. The instance id
// goes into the location field, which the status page repeats and answers() searches for. Text
// that callers can choose passes through XmlEscape; the id is only letters, digits and hyphens. No
// mount has a block of its own, so the default one sets the title charset.
void IcecastServer::writeConfig() {
    const std::string dir = dir_.path().string();
    // No <directory> block: no yp listing, so no outbound connection. No <security> block:
    // when run by root the process is already nobody when it starts (see tryStart), which
    // keeps the kernel's parent-death signal that a setuid inside Icecast would clear.
    std::string xml = "<icecast>\n"
                      "  <location>" +
                      instanceId_ +
                      "</location>\n"
                      "  <admin>test@localhost</admin>\n"
                      "  <limits>\n"
                      "    <clients>100</clients>\n"
                      "    <sources>32</sources>\n"
                      "    <queue-size>524288</queue-size>\n"
                      "    <client-timeout>" +
                      std::to_string(options_.clientTimeoutSeconds) +
                      "</client-timeout>\n"
                      "    <header-timeout>15</header-timeout>\n"
                      "    <source-timeout>" +
                      std::to_string(options_.sourceTimeoutSeconds) +
                      "</source-timeout>\n"
                      "    <burst-on-connect>1</burst-on-connect>\n"
                      "    <burst-size>" +
                      std::to_string(options_.burstSize) +
                      "</burst-size>\n"
                      "  </limits>\n"
                      "  <authentication>\n"
                      "    <source-password>" +
                      XmlEscape(sourcePassword_) +
                      "</source-password>\n"
                      "    <relay-password>" +
                      XmlEscape(sourcePassword_) +
                      "</relay-password>\n"
                      "    <admin-user>admin</admin-user>\n"
                      "    <admin-password>" +
                      XmlEscape(adminPassword_) +
                      "</admin-password>\n"
                      "  </authentication>\n"
                      "  <hostname>127.0.0.1</hostname>\n"
                      "  <listen-socket>\n"
                      "    <port>" +
                      std::to_string(port_) +
                      "</port>\n"
                      "    <bind-address>127.0.0.1</bind-address>\n"
                      "  </listen-socket>\n"
                      "  <mount type=\"default\">\n"
                      "    <charset>" +
                      XmlEscape(options_.titleCharset) +
                      "</charset>\n"
                      "  </mount>\n"
                      "  <fileserve>1</fileserve>\n"
                      "  <paths>\n"
                      "    <basedir>/usr/share/icecast2</basedir>\n"
                      "    <logdir>" +
                      XmlEscape(dir) +
                      "/log</logdir>\n"
                      "    <webroot>/usr/share/icecast2/web</webroot>\n"
                      "    <adminroot>/usr/share/icecast2/admin</adminroot>\n"
                      "    <pidfile>" +
                      XmlEscape(dir) +
                      "/icecast.pid</pidfile>\n"
                      "  </paths>\n"
                      "  <logging>\n"
                      "    <accesslog>access.log</accesslog>\n"
                      "    <errorlog>error.log</errorlog>\n"
                      "    <loglevel>3</loglevel>\n"
                      "    <logsize>10000</logsize>\n"
                      "  </logging>\n"
                      "</icecast>\n";
    WriteFile(dir_.file("icecast.xml"), xml);
    // The file belongs to the user running the test. When that is root, Icecast as nobody can read
    // it just through the permission for others, whatever the umask was.
    chmod(dir_.file("icecast.xml").c_str(), 0644);
}

// True once this instance, not merely some server on the port, serves its status page. Each probe
// is limited to 2 s so that a silent server is asked again, and any exception counts as no answer
// yet.
bool IcecastServer::answers() {
    try {
        auto r =
            HttpGet("http://127.0.0.1:" + std::to_string(port_) + "/status-json.xsl", 1 << 16, 2s);
        // Another server that bound the chosen port first would answer too, until its test
        // ends; this one, failing to bind, would be on its way out.
        return r.status == 200 && r.body.find(instanceId_) != std::string::npos;
    } catch (const std::exception&) {
        return false;
    }
}

// Has three outcomes. True: this instance answers. False: the process exited, and start() may try
// again. An exception: it is still running but stayed silent until the start timeout, which
// another attempt is not expected to cure, so it passes straight through start()'s loop.
bool IcecastServer::tryStart() {
    writeConfig();
    ProcessOptions po;
    po.argv = {kIcecastBinary, "-c", dir_.file("icecast.xml").string()};
    po.cwd = dir_.path().string();
    po.stdoutMode = Output::Capture;
    po.stderrMode = Output::Capture;
    if (asRoot_) {
        po.uid = getpwnam("nobody")->pw_uid;
        po.gid = getgrnam("nogroup")->gr_gid;
    }
    // Replaces the Process of an earlier attempt, so the captured output that start() reports is
    // that of the last attempt.
    process_ = Process(std::move(po));
    auto deadline = std::chrono::steady_clock::now() + options_.startTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked before asking for an answer, so a process that has already exited ends the
        // attempt at once instead of using up the timeout.
        if (!process_.running()) {
            return false; // typically: the port was taken meanwhile
        }
        if (answers()) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    process_.stop();
    throw std::runtime_error("IcecastServer: no answer on port " + std::to_string(port_) +
                             " within the start timeout; log: " + errorLog());
}

// Does nothing when the process is already running.
void IcecastServer::start() {
    if (process_.running()) {
        return;
    }
    // Taken before the loop, which itself sets port_. A port from the options or from an earlier
    // start is non-zero and is kept; just the first start without a given port picks a new one for
    // each attempt.
    const bool fixedPort = port_ != 0;
    // A free port can be taken between choosing it and Icecast binding it; a fixed port (a
    // restart) may still be held for a moment by the previous process's sockets.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!fixedPort) {
            port_ = FreeLoopbackPort();
        }
        if (tryStart()) {
            return;
        }
        // A fixed port has to be waited for, up to 20 pauses of 250 ms or 5 s in all. With a fresh
        // port each time there is nothing to wait for, so the pause is short.
        std::this_thread::sleep_for(fixedPort ? 250ms : 20ms);
    }
    std::string out = process_.stdoutText() + process_.stderrText();
    throw std::runtime_error("IcecastServer: icecast2 did not start on port " +
                             std::to_string(port_) + ": " + out + "; log: " + errorLog());
}

void IcecastServer::stop() {
    process_.stop();
}

void IcecastServer::kill() {
    process_.kill();
}

// SIGSTOP cannot be caught or ignored. The process stays alive with its sockets open, and the
// kernel can still accept TCP connections on its behalf, but nothing is answered: clients see a
// stall, not a disconnect, and queries from here run into their timeouts.
void IcecastServer::freeze() {
    process_.signal(SIGSTOP);
}

// The process carries on where it stopped and finds the data the kernel buffered meanwhile.
void IcecastServer::unfreeze() {
    process_.signal(SIGCONT);
}

// Comes back on the same port with the same passwords. Sources and listeners lose their
// connections and have to reconnect. If start() throws, the server stays down.
void IcecastServer::restart() {
    stop();
    start();
}

bool IcecastServer::running() {
    return process_.running();
}

// Without a port in the options, port_ is 0 until start() has chosen one, so this and the other
// URL methods are of use after the first start.
std::string IcecastServer::url(const std::string& mount) const {
    return "http://127.0.0.1:" + std::to_string(port_) + NormalizeMount(mount);
}

// The icecast scheme is for source clients that know it; ParseHttpUrl refuses it, so HttpRequest
// cannot take this URL.
std::string IcecastServer::sourceUrl(const std::string& mount) const {
    return "icecast://source:" + sourcePassword_ + "@127.0.0.1:" + std::to_string(port_) +
           NormalizeMount(mount);
}

// The same login in http form. HttpRequest turns the user and password into a Basic Authorization
// header.
std::string IcecastServer::putUrl(const std::string& mount) const {
    return "http://source:" + sourcePassword_ + "@127.0.0.1:" + std::to_string(port_) +
           NormalizeMount(mount);
}

// The password goes in as it is, since ParseHttpUrl does not decode percent signs. One given in
// the options must not contain '/' or '?', which would end the host part early. Values inside
// pathAndQuery have to be encoded by the caller.
std::string IcecastServer::adminUrl(const std::string& pathAndQuery) const {
    return "http://admin:" + adminPassword_ + "@127.0.0.1:" + std::to_string(port_) + "/admin/" +
           pathAndQuery;
}

std::string IcecastServer::adminQuery(const std::string& pathAndQuery) {
    auto r = HttpGet(adminUrl(pathAndQuery), 1 << 20, kQueryTimeout);
    if (r.status != 200) {
        // The order matters: a connection attempt that times out also leaves connected false, so
        // the timeout is tested before a refusal is assumed.
        const std::string why = r.timedOut             ? "no answer in time"
                                : !r.connected         ? "connection refused"
                                : r.statusLine.empty() ? "closed without an answer"
                                                       : "answer: " + r.statusLine;
        throw std::runtime_error("IcecastServer: admin " + pathAndQuery + " failed on port " +
                                 std::to_string(port_) + " (" + why + "); log: " + errorLog());
    }
    return r.body;
}

bool IcecastServer::isMountListed(const std::string& mount) {
    // The quotes are part of the search text, so "/live" does not match a listed "/live2". False
    // means the server answered without listing the mount; a failed query throws.
    return adminQuery("listmounts").find("mount=\"" + NormalizeMount(mount) + "\"") !=
           std::string::npos;
}

std::optional<int> IcecastServer::listenerCount(const std::string& mount) {
    const std::string list = adminQuery("listmounts");
    auto at = list.find("mount=\"" + NormalizeMount(mount) + "\"");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    auto tag = list.find("<listeners>", at);
    auto close = list.find("</source>", at);
    // The count has to come before this mount's closing tag, otherwise it belongs to the next
    // mount in the list.
    if (tag == std::string::npos || (close != std::string::npos && tag > close)) {
        return std::nullopt;
    }
    // 11 is the length of "<listeners>". atoi stops at the next '<', so "<listeners>3</listeners>"
    // gives 3.
    return std::atoi(list.c_str() + tag + 11);
}

bool IcecastServer::waitForMount(const std::string& mount, std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return isMountListed(mount); }, timeout);
}

bool IcecastServer::waitForMountGone(const std::string& mount, std::chrono::milliseconds timeout) {
    // An unanswered query throws in isMountListed rather than returning false, so a dead or frozen
    // server is not mistaken for a mount that has gone.
    return WaitUntil([&] { return !isMountListed(mount); }, timeout);
}

std::vector<std::string> IcecastServer::listenerIds(const std::string& mount) {
    const std::string list = adminQuery("listclients?mount=" + UrlEncode(NormalizeMount(mount)));
    std::vector<std::string> ids;
    const std::string open = "<ID>";
    // Stepping past the opening tag moves the search on, and the id runs up to the next '<':
    // "<ID>7</ID>" yields "7". With no such tag the result is empty.
    for (auto at = list.find(open); at != std::string::npos; at = list.find(open, at)) {
        at += open.size();
        ids.push_back(list.substr(at, list.find('<', at) - at));
    }
    return ids;
}

// Works from a list taken once at the start, so listeners who join later are left alone. One who
// has left meanwhile is not confirmed by the server and not counted. A failed kill request merely
// lowers the count, whereas failing to get the list throws.
int IcecastServer::dropListeners(const std::string& mount) {
    const std::string m = UrlEncode(NormalizeMount(mount));
    int dropped = 0;
    for (const auto& id : listenerIds(mount)) {
        auto r = HttpGet(adminUrl("killclient?mount=" + m + "&id=" + UrlEncode(id)), 1 << 16,
                         kQueryTimeout);
        if (r.status == 200 && r.body.find("<return>1</return>") != std::string::npos) {
            ++dropped;
        }
    }
    return dropped;
}

bool IcecastServer::updateMetadata(const std::string& mount, const std::string& utf8Title) {
    return updateMetadataRaw(mount, utf8Title, "UTF-8");
}

// The title is percent-encoded byte by byte, so it reaches Icecast unchanged in any encoding, and
// charset tells Icecast how to read it: byte 0xCF sent as "%CF" with charset Windows-1251 is a
// Cyrillic letter.
bool IcecastServer::updateMetadataRaw(const std::string& mount, const std::string& bytes,
                                      const std::string& charset) {
    try {
        auto r = HttpGet(adminUrl("metadata?mount=" + UrlEncode(NormalizeMount(mount)) +
                                  "&mode=updinfo&charset=" + UrlEncode(charset) +
                                  "&song=" + UrlEncode(bytes)),
                         1 << 16, kQueryTimeout);
        // Status 200 alone is not enough, since the outcome is in the body's return element.
        return r.status == 200 && r.body.find("<return>1</return>") != std::string::npos;
    } catch (const std::exception&) {
        return false;
    }
}

// The status page needs no login, unlike the admin queries. A refused connection or a status other
// than 200 gives an empty string.
std::string IcecastServer::statusJson() {
    try {
        auto r = HttpGet("http://127.0.0.1:" + std::to_string(port_) + "/status-json.xsl", 1 << 20,
                         kQueryTimeout);
        return r.status == 200 ? r.body : std::string{};
    } catch (const std::exception&) {
        return {};
    }
}

// Called while error messages are being put together, so a log that cannot be read, for instance
// because Icecast has not created it, gives an empty string instead of an exception that would
// hide the real failure.
std::string IcecastServer::errorLog() const {
    try {
        return ReadFile(dir_.file("log") / "error.log");
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace testsupport
