// A real Icecast server (Debian's /usr/bin/icecast2) for the test's own use: its config in a
// fresh temp folder, bound to 127.0.0.1 on a free port, no directory (yp) listing, so it
// never connects anywhere. Run as root, it is started as nobody:nogroup (Icecast refuses to
// run as root); as an ordinary user, as that user.
//
//   testsupport::IcecastServer icecast;          // started, answering, or throws
//   testsupport::LiveSource source(icecast, "/live.mp3");
//   std::string url = icecast.url("/live.mp3"); // http://127.0.0.1:PORT/live.mp3
//
// Not thread-safe: use one object from one thread (the checks may be called from others
// only while no start/stop/restart runs).
#pragma once

#include "Process.h"
#include "TempDir.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct IcecastOptions {
    std::string sourcePassword{}; // empty: a random one
    std::string adminPassword{};  // empty: a random one (user "admin")
    // Bytes of already-sent audio every new listener gets at once (Icecast's default 65535,
    // about 4 s at 128 kbit/s).
    std::size_t burstSize = 65535;
    // Seconds without data after which Icecast drops a source.
    int sourceTimeoutSeconds = 10;
    // Seconds a listener may lag behind before Icecast drops it (Icecast's client-timeout).
    int clientTimeoutSeconds = 30;
    // The charset Icecast sends ICY titles in on every mount (StreamTitle bytes). Icecast's
    // own default is ISO8859-1, where it turns Cyrillic into "&#1055;" references.
    std::string titleCharset = "UTF-8";
    std::uint16_t port = 0; // 0: a free one
    bool startNow = true;   // false: call start() yourself
    // Bound for start() and restart(): Icecast answers within about 0.4 s on a quiet machine.
    std::chrono::milliseconds startTimeout = 20s;
};

class IcecastServer {
  public:
    explicit IcecastServer(IcecastOptions options = {});
    ~IcecastServer(); // kill(): fast, as nobody is listening any more
    IcecastServer(const IcecastServer&) = delete;
    IcecastServer& operator=(const IcecastServer&) = delete;

    // Starts and waits until status-json.xsl answers. Throws std::runtime_error (with
    // Icecast's error log) on failure. Does nothing if it is running.
    void start();
    // SIGTERM, reaps it (Icecast takes about 1.2 s to shut down). Listeners and sources are
    // disconnected.
    void stop();
    // SIGKILL without warning, like a crash; reaps it.
    void kill();
    // SIGSTOP / SIGCONT: a server that stops answering and sending with every connection
    // left open (a stall no error reveals). The queries below throw once their bound passes
    // while it is frozen.
    void freeze();
    void unfreeze();
    // stop() then start() on the same port (a listener can reconnect to the same URL).
    void restart();
    bool running();

    std::uint16_t port() const { return port_; }
    // "/name" and "name" are the same mount.
    std::string url(const std::string& mount) const; // http://127.0.0.1:PORT/mount
    std::string
    sourceUrl(const std::string& mount) const; // icecast://source:PW@127.0.0.1:PORT/mount
    // http://source:PW@127.0.0.1:PORT/mount, for HTTP PUT sources.
    std::string putUrl(const std::string& mount) const;
    const std::string& sourcePassword() const { return sourcePassword_; }
    const std::string& adminPassword() const { return adminPassword_; }

    // Whether the mount has a connected source (from the admin mount list). This and the
    // queries below, dropListeners too, throw std::runtime_error when the server gives no list
    // (stopped, frozen past the bound), so that no check can read silence as "none".
    bool isMountListed(const std::string& mount);
    // Polls isMountListed until true, at most `timeout`.
    bool waitForMount(const std::string& mount, std::chrono::milliseconds timeout = 15s);
    // Polls until the mount is no longer listed, at most `timeout`.
    bool waitForMountGone(const std::string& mount, std::chrono::milliseconds timeout = 15s);
    // Current number of listeners of the mount, nullopt if it is not listed.
    std::optional<int> listenerCount(const std::string& mount);
    // Icecast's ids of the mount's listeners (admin listclients). Each connection gets a new
    // one, so a stream that is reopened shows even when the count stays the same.
    std::vector<std::string> listenerIds(const std::string& mount);

    // Disconnects every listener of the mount while its source goes on (admin killclient):
    // a dropped connection to a station that is still on air. Returns how many were dropped.
    // (A listener dropped before Icecast sent its headers gets a 404 instead.)
    int dropListeners(const std::string& mount);

    // Sets the mount's title (ICY StreamTitle on MP3/AAC mounts) via the admin updinfo call,
    // the title given as UTF-8; listeners get it in IcecastOptions::titleCharset. Returns
    // whether Icecast accepted it.
    bool updateMetadata(const std::string& mount, const std::string& utf8Title);
    // Same, with the title as raw bytes declared to be in `charset` (e.g. "CP1251"); Icecast
    // converts them to titleCharset.
    bool updateMetadataRaw(const std::string& mount, const std::string& bytes,
                           const std::string& charset);

    // The body of status-json.xsl ("" if it does not answer).
    std::string statusJson();
    // Icecast's error log so far, for failure messages.
    std::string errorLog() const;
    const std::filesystem::path& directory() const { return dir_.path(); }

  private:
    void writeConfig();
    bool tryStart();
    bool answers();
    // Throws std::runtime_error unless the server answers 200.
    std::string adminQuery(const std::string& pathAndQuery);
    std::string adminUrl(const std::string& pathAndQuery) const;

    IcecastOptions options_;
    TempDir dir_;
    std::string sourcePassword_;
    std::string adminPassword_;
    // In the server's public status: tells this server's answer from another one's that took
    // the port first.
    std::string instanceId_;
    std::uint16_t port_ = 0;
    bool asRoot_ = false;
    Process process_;
};

// "/" + mount unless it already starts with one.
std::string NormalizeMount(const std::string& mount);

} // namespace testsupport
