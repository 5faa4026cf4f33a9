/*
 * Runs an HTTP server on a loopback port whose paths misbehave in chosen ways: stalls, drops,
 * garbage, redirects, slow or tagged streams. One thread does the network work in a poll loop. It
 * collects a request, onRequest turns the path and query into a plan stored in the Connection, and
 * pump releases the bytes that are due as time passes, which the loop then sends. Connections
 * belong to that thread alone, while registered files, hit counts, recorded requests and the
 * current title are shared with the test's threads under mutex_.
 */
#include "FaultServer.h"

#include "Process.h"
#include "TempDir.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <list>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Limit on a request whose header end has not arrived; beyond it the connection is dropped.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;
// Connections above this number are accepted and closed at once.
constexpr std::size_t kMaxConnections = 64;
// Most body bytes one pump call adds, which bounds what is buffered for a slow client.
constexpr std::size_t kChunk = 16 * 1024;
// How often paced connections are topped up: small against a 4 KB MP3 frame group's 0.25 s.
constexpr int kPaceTickMs = 10;

// A "%" without two hex digits after it is copied as it stands, and "+" is not turned into a
// space. "a%26b" gives "a&b", while "50%" stays "50%".
std::string PercentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits at "&" and "=" before decoding, so an encoded "&" or "=" stays inside its value. A key
// without "=" gets an empty value, and the last of several equal keys wins.
std::map<std::string, std::string> ParseQuery(std::string_view query) {
    std::map<std::string, std::string> out;
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        auto eq = pair.find('=');
        out[PercentDecode(pair.substr(0, eq))] =
            eq == std::string_view::npos ? std::string{} : PercentDecode(pair.substr(eq + 1));
    }
    return out;
}

// Each line in extra must end with CRLF, because the Connection header follows directly.
std::string Head(const std::string& statusLine, const std::string& contentType,
                 const std::string& extra = {}) {
    return statusLine + "\r\nContent-Type: " + contentType + "\r\n" + extra +
           "Connection: close\r\n\r\n";
}

std::string ReasonOf(int code) {
    switch (code) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

std::string HtmlResponse(int code, const std::string& text) {
    std::string body = "<html><body><h1>" + text + "</h1></body></html>\n";
    return Head("HTTP/1.0 " + std::to_string(code) + " " + ReasonOf(code), "text/html",
                "Content-Length: " + std::to_string(body.size()) + "\r\n") +
           body;
}

// The fallback covers a missing or empty value. Text that does not start with a number gives 0, as
// strtoull does.
std::size_t NumberOr(const std::map<std::string, std::string>& q, const char* key,
                     std::size_t fallback) {
    auto it = q.find(key);
    if (it == q.end() || it->second.empty()) {
        return fallback;
    }
    return static_cast<std::size_t>(std::strtoull(it->second.c_str(), nullptr, 10));
}

} // namespace

// One client's state: the request text so far, the plan made by onRequest, and the progress pump
// and run make through it. A response passes from head or body into out, and from there to the
// socket.
struct FaultServer::Connection {
    int fd = -1;
    std::string in;
    bool requestDone = false;
    std::string out;
    // Bytes of out already sent. Both are reset once everything has gone, so an empty out means
    // nothing is waiting.
    std::size_t outPos = 0;
    bool closeWhenFlushed = false;

    Clock::time_point startAt{};
    std::string head; // written at startAt
    bool headPending = false;

    enum class Body { None, Audio, Garbage } body = Body::None;
    // Shared ownership lets a transfer finish with its old bytes even if addFile replaces the
    // entry meanwhile.
    std::shared_ptr<const std::string> source; // Audio: bytes served, looped if `loop`
    std::size_t sourcePos = 0;
    bool loop = false;
    std::size_t limit = std::string::npos; // audio bytes to send, then close
    bool holdAfterLimit = false;           // at the limit keep the connection, silent
    // Body bytes generated so far, without headers or metadata blocks; compared with limit and the
    // rate allowance.
    std::size_t produced = 0;
    std::size_t rate = 0; // bytes per second; 0: as fast as the client reads
    // Bytes allowed at once on top of the rate, so a player can fill its buffer quickly.
    std::size_t burst = 0;
    Clock::time_point streamStart{};
    // Body bytes between metadata blocks; 0 means no metadata. untilMeta counts down to the next
    // block.
    std::size_t metaint = 0;
    std::size_t untilMeta = 0;
    std::optional<std::string> fixedTitle;
    // State of the xorshift generator for garbage. It must not be 0, since xorshift would then
    // produce zeros for ever.
    std::uint64_t rng = 0x9E3779B97F4A7C15ull;

    // True while pump may still produce output. An empty out does not mean the response is
    // finished as long as this holds.
    bool busy() const { return headPending || body != Body::None; }
};

FaultServer::FaultServer(FaultServerOptions options) : options_(std::move(options)) {
    if (options_.mp3.empty()) {
        // The temporary folder goes at the end of this block, so the file is read into memory
        // first.
        TempDir dir("tarvolo-fault");
        GenerateAudioFile(dir.file("tone.mp3"), AudioFormat::Mp3, 20.0);
        mp3_ = std::make_shared<const std::string>(ReadFile(dir.file("tone.mp3")));
    } else {
        mp3_ = std::make_shared<const std::string>(std::move(options_.mp3));
    }
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listenFd_ < 0 || wakeFd_ < 0) {
        throw std::runtime_error(std::string("FaultServer: socket: ") + std::strerror(errno));
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // sin_port is still 0, so the kernel picks a free port and getsockname reads it back. This
    // lets several servers run side by side.
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 64) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Saved first because close may change errno.
        int e = errno;
        close(listenFd_);
        close(wakeFd_);
        throw std::runtime_error(std::string("FaultServer: bind: ") + std::strerror(e));
    }
    port_ = ntohs(addr.sin_port);
    // Started last: the loop uses the descriptors and port_, which must be set by then.
    thread_ = std::thread([this] { run(); });
}

FaultServer::~FaultServer() {
    // The flag is set before the wake-up, so the loop sees it when poll returns. poll may be
    // waiting without a timeout, and the write to wakeFd_ ends that wait. The descriptors are
    // closed after the join because the loop still uses them.
    stopping_ = true;
    std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    thread_.join();
    close(listenFd_);
    close(wakeFd_);
}

std::string FaultServer::url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

std::string FaultServer::redirectUrl(const std::string& to, int code) const {
    // The target is encoded so that its own "?" and "&" are not read as part of this query.
    return url("/redirect?code=" + std::to_string(code) + "&to=" + UrlEncode(to));
}

std::string FaultServer::dropUrl(std::size_t afterBytes) const {
    return url("/drop?after=" + std::to_string(afterBytes));
}

std::string FaultServer::icyUrl(const std::string& titleBytes, std::size_t metaint) const {
    // A title given here is fixed for the connection, so later setIcyTitle calls do not change it.
    // Metadata is sent only if the client asks for it.
    return url("/icy?metaint=" + std::to_string(metaint) + "&title=" + UrlEncode(titleBytes));
}

std::string FaultServer::addFile(const std::string& path, std::string bytes,
                                 std::string contentType, bool paced) {
    // Paths are stored with a leading slash, as they appear in a request. Adding a path again
    // replaces its entry, and a registered path takes precedence over a built-in one such as
    // "/mp3".
    std::string key = !path.empty() && path.front() == '/' ? path : "/" + path;
    std::lock_guard lock(mutex_);
    files_[key] =
        File{std::make_shared<const std::string>(std::move(bytes)), std::move(contentType), paced};
    return url(key);
}

std::string FaultServer::addHls(const std::string& playlistPath, double seconds, const Tone& tone) {
    std::string key =
        !playlistPath.empty() && playlistPath.front() == '/' ? playlistPath : "/" + playlistPath;
    // "/live/list.m3u8" splits into "/live/" and "list.m3u8". The key starts with a slash, so
    // rfind finds one.
    const std::string folder = key.substr(0, key.rfind('/') + 1);
    const std::string name = key.substr(folder.size());
    TempDir dir("tarvolo-hls");
    ProcessOptions po;
    po.argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    auto input = ToneInputArgs(tone);
    po.argv.insert(po.argv.end(), input.begin(), input.end());
    po.argv.insert(po.argv.end(),
                   {"-t", FormatNumber(seconds), "-c:a", "aac", "-b:a", "128k", "-f", "hls",
                    "-hls_time", "2", "-hls_playlist_type", "vod", "-hls_segment_filename",
                    dir.file("segment%03d.ts").string(), dir.file(name).string()});
    RunResult result = RunToCompletion(std::move(po), 120s);
    if (!result.ok()) {
        throw std::runtime_error("FaultServer: ffmpeg could not make HLS: " + result.stderrText);
    }
    // Segments are registered beside the playlist and before it, so a client that can fetch the
    // playlist can also fetch them. Segment names repeat from call to call, so two playlists need
    // different folders.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::string file = entry.path().filename().string();
        if (file != name) {
            addFile(folder + file, ReadFile(entry.path()), "video/mp2t");
        }
    }
    return addFile(key, ReadFile(dir.file(name)), "application/vnd.apple.mpegurl");
}

void FaultServer::setIcyTitle(std::string titleBytes) {
    std::lock_guard lock(mutex_);
    // Takes effect at the next metadata block of connections without a fixed title.
    icyTitle_ = std::move(titleBytes);
}

std::string FaultServer::icyTitle() const {
    std::lock_guard lock(mutex_);
    return icyTitle_;
}

std::vector<RecordedRequest> FaultServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FaultServer::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts requests since the server started, not since this call, so it returns at once if n
    // have already arrived. A request counts when its headers are complete, before its response is
    // sent.
    return requestArrived_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

std::size_t FaultServer::openConnections() const {
    // Includes clients that have not finished their request. The count drops when the server
    // thread closes a socket, which can be slightly after the client does.
    return openConnections_.load();
}

// Called once per connection, when c.in holds the blank line that ends the headers. It sends
// nothing itself: it records the request and fills in the plan that pump follows.
void FaultServer::onRequest(Connection& c) {
    RecordedRequest req;
    auto headerEnd = c.in.find("\r\n\r\n");
    std::string_view block = std::string_view(c.in).substr(0, headerEnd);
    auto lineEnd = block.find("\r\n");
    std::string_view first = block.substr(0, lineEnd);
    auto sp1 = first.find(' ');
    auto sp2 = first.find(' ', sp1 == std::string_view::npos ? 0 : sp1 + 1);
    req.method = std::string(first.substr(0, sp1));
    if (sp1 != std::string_view::npos) {
        // "GET /mp3?rate=8000 HTTP/1.0" gives the target "/mp3?rate=8000". Without a second space
        // the length is huge and substr stops at the end of the line.
        req.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
    }
    // The block ends before the final blank line, so its last header has no CRLF; lineEnd becomes
    // npos there and the loop ends after handling it.
    while (lineEnd != std::string_view::npos) {
        block.remove_prefix(lineEnd + 2);
        lineEnd = block.find("\r\n");
        std::string_view line = block.substr(0, lineEnd);
        auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        req.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    auto qmark = req.target.find('?');
    req.path = req.target.substr(0, qmark);
    auto query =
        ParseQuery(qmark == std::string::npos ? std::string_view{}
                                              : std::string_view(req.target).substr(qmark + 1));
    const bool wantsMeta = req.header("Icy-MetaData").value_or("") == "1";
    std::optional<File> file;
    std::size_t hit = 0;
    // Copied because req is moved into requests_ below; query and wantsMeta hold their own data
    // too.
    std::string path = req.path;
    {
        std::lock_guard lock(mutex_);
        if (auto it = files_.find(path); it != files_.end()) {
            file = it->second;
        }
        // Hits are counted per full target, query included, so URLs with different parameters have
        // separate counters.
        hit = ++hits_[req.target];
        requests_.push_back(std::move(req));
        requestArrived_.notify_all();
    }
    // With "/status?code=503&times=2" the first two requests get 503; the third has hit 3 > 2 and
    // gets the stream.
    if (query.count("times") && hit > NumberOr(query, "times", 0)) {
        path = "/mp3"; // the fault has happened often enough: the station is back
    }

    const auto now = Clock::now();
    c.startAt = now + std::chrono::milliseconds(NumberOr(query, "delay", 0));
    c.headPending = true;
    // Sets up an endless paced stream. Branches that need a limit, no loop or another burst must
    // change those fields after this call, since it overwrites loop, rate and burst.
    auto audio = [&](std::shared_ptr<const std::string> bytes, std::size_t defaultRate) {
        c.body = Connection::Body::Audio;
        c.source = std::move(bytes);
        c.loop = true;
        c.rate = NumberOr(query, "rate", defaultRate);
        c.burst = NumberOr(query, "burst", options_.burstBytes);
    };
    const auto& mp3 = mp3_;
    // No Content-Length: the closing of the connection marks the end of the stream.
    const std::string audioHead = Head("HTTP/1.0 200 OK", "audio/mpeg");

    if (file) {
        c.head = Head("HTTP/1.0 200 OK", file->contentType,
                      "Content-Length: " + std::to_string(file->bytes->size()) + "\r\n");
        std::size_t size = file->bytes->size();
        audio(file->bytes, file->paced ? options_.bytesPerSecond : 0);
        // An unpaced file ignores a rate in the query too.
        if (!file->paced) {
            c.rate = 0;
        }
        c.loop = false;
        c.limit = size;
        // An empty body is settled here. If pump found the limit already reached after the headers
        // had gone, there would be nothing left to send and poll could wait without closing the
        // connection.
        if (size == 0) {
            c.body = Connection::Body::None;
            c.closeWhenFlushed = true;
        }
    } else if (path == "/mp3") {
        c.head = audioHead;
        audio(mp3, options_.bytesPerSecond);
    } else if (path == "/stall") {
        c.head = audioHead;
        // Without "after", the headers are followed by silence. Otherwise that many audio bytes
        // come first, and the connection then stays open.
        if (std::size_t after = NumberOr(query, "after", 0); after > 0) {
            audio(mp3, options_.bytesPerSecond);
            c.limit = after;
            c.holdAfterLimit = true;
        }
    } else if (path == "/stall-before-headers") {
        // With no head, body or close planned, the connection stays silent until the client leaves
        // or the server stops.
        c.headPending = false;
    } else if (path == "/close") {
        c.headPending = false;
        // Nothing is pending, so run closes the socket in the same pass, before a byte is sent.
        c.closeWhenFlushed = true;
    } else if (path == "/drop") {
        c.head = audioHead;
        audio(mp3, options_.bytesPerSecond);
        c.limit = NumberOr(query, "after", 0);
        // As for an empty file: headers, then close.
        if (c.limit == 0) {
            c.body = Connection::Body::None;
            c.closeWhenFlushed = true;
        }
    } else if (path == "/garbage") {
        c.head = audioHead;
        c.body = Connection::Body::Garbage;
        c.rate = NumberOr(query, "rate", 16000);
        c.burst = NumberOr(query, "burst", options_.burstBytes);
        // Mixes in the descriptor so that connections open at the same time get different garbage.
        c.rng ^= static_cast<std::uint64_t>(c.fd) * 0x100000001B3ull;
    } else if (path == "/trickle") {
        c.head = audioHead;
        audio(mp3, 200);
        c.burst = NumberOr(query, "burst", 0);
    } else if (path == "/html") {
        c.head = HtmlResponse(200, "Not a stream");
        c.closeWhenFlushed = true;
    } else if (path == "/status") {
        int code = static_cast<int>(NumberOr(query, "code", 500));
        c.head = HtmlResponse(code, std::to_string(code) + " " + ReasonOf(code));
        c.closeWhenFlushed = true;
    } else if (path == "/redirect" || path == "/redirect-loop") {
        int code = static_cast<int>(NumberOr(query, "code", 302));
        std::string to = path == "/redirect-loop" ? url("/redirect-loop") : query["to"];
        c.head = "HTTP/1.0 " + std::to_string(code) + " " + ReasonOf(code) + "\r\nLocation: " + to +
                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        c.closeWhenFlushed = true;
    } else if (path == "/icy") {
        std::string extra = "icy-name: Fault test station\r\nicy-genre: Test\r\n"
                            "icy-br: 128\r\nicy-pub: 0\r\n";
        if (wantsMeta) {
            // At least 1, because 0 would switch metadata off in pump although the header
            // announces it.
            c.metaint = std::max<std::size_t>(1, NumberOr(query, "metaint", 16000));
            c.untilMeta = c.metaint;
            extra += "icy-metaint: " + std::to_string(c.metaint) + "\r\n";
        }
        if (auto t = query.find("title"); t != query.end()) {
            c.fixedTitle = t->second;
        }
        c.head = Head(query["http"] == "1" ? "HTTP/1.0 200 OK" : "ICY 200 OK", "audio/mpeg", extra);
        audio(mp3, options_.bytesPerSecond);
    } else {
        c.head = HtmlResponse(404, "404 Not Found");
        c.closeWhenFlushed = true;
    }
}

// Moves due bytes into the connection's output. Returns whether it has more to send later.
bool FaultServer::pump(Connection& c, Clock::time_point now) {
    if (c.headPending) {
        if (now < c.startAt) {
            return true;
        }
        c.out += c.head;
        c.headPending = false;
        // Pacing starts when the headers are released, so a delay does not build up an allowance.
        c.streamStart = now;
    }
    // Nothing is added until the previous output has been sent. A slow client therefore holds back
    // production instead of growing the buffer.
    if (c.body == Connection::Body::None || !c.out.empty()) {
        return c.body != Connection::Body::None;
    }
    std::size_t allowed = c.limit;
    if (c.rate > 0) {
        double seconds = std::chrono::duration<double>(now - c.streamStart).count();
        // With rate 16000 and burst 4000, 0.5 s allows 4000 + 8000 = 12000 bytes. If 10000 have
        // been produced, 2000 are due now; a limit of 11000 would cut that to 1000.
        allowed = std::min(allowed, c.burst + static_cast<std::size_t>(seconds * c.rate));
    }
    std::size_t n = allowed > c.produced ? std::min(allowed - c.produced, kChunk) : 0;
    while (n > 0) {
        // Stops exactly at the metadata position, since the client counts audio bytes to find the
        // block.
        std::size_t chunk = c.metaint ? std::min(n, c.untilMeta) : n;
        if (c.body == Connection::Body::Garbage) {
            for (std::size_t i = 0; i < chunk; ++i) {
                c.rng ^= c.rng << 13;
                c.rng ^= c.rng >> 7;
                c.rng ^= c.rng << 17;
                c.out += static_cast<char>(c.rng >> 24);
            }
        } else {
            const std::string& src = *c.source;
            if (c.sourcePos >= src.size()) {
                // Ends the stream at what has been produced. An empty source must stop here too,
                // or the loop would never make progress.
                if (!c.loop || src.empty()) {
                    c.limit = c.produced;
                    break;
                }
                c.sourcePos = 0;
            }
            // A piece does not cross the end of the source; the next round wraps to its start.
            chunk = std::min(chunk, src.size() - c.sourcePos);
            c.out.append(src, c.sourcePos, chunk);
            c.sourcePos += chunk;
        }
        c.produced += chunk;
        n -= chunk;
        if (c.metaint && (c.untilMeta -= chunk) == 0) {
            // icyTitle locks mutex_, so pump must not be called with it held.
            std::string title = c.fixedTitle ? *c.fixedTitle : icyTitle();
            std::string meta = "StreamTitle='" + title + "';";
            // A block is one length byte in units of 16, then the text padded with zeros. The
            // title "AB" makes 17 bytes, so (17 + 15) / 16 = 2 units, or 32 bytes. The cap of 255
            // units keeps the length in one byte and cuts longer text at 4080.
            std::size_t blocks = (meta.size() + 15) / 16;
            meta.resize(std::min<std::size_t>(blocks, 255) * 16, '\0');
            c.out += static_cast<char>(meta.size() / 16);
            c.out += meta;
            c.untilMeta = c.metaint;
        }
    }
    if (c.produced >= c.limit) {
        c.body = Connection::Body::None;
        // The last bytes may still be in out; run closes the connection after sending them.
        c.closeWhenFlushed = !c.holdAfterLimit;
        return false;
    }
    return true;
}

void FaultServer::run() {
    // A list keeps its elements in place, so the pointers in owners stay valid when accept adds a
    // connection.
    std::list<Connection> connections;
    std::vector<pollfd> fds;
    std::vector<Connection*> owners;
    char buf[16384];
    while (!stopping_) {
        fds.clear();
        owners.clear();
        // Fixed order: fds[0] is the wake-up, fds[1] the listener, and fds[i] from 2 on belongs to
        // owners[i - 2].
        fds.push_back({wakeFd_, POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        bool timed = false;
        const auto now = Clock::now();
        for (auto& c : connections) {
            if (c.requestDone && pump(c, now)) {
                // A timeout is needed only when a connection waits for its time to come. If output
                // is waiting, POLLOUT wakes the loop instead, and with neither poll sleeps until
                // something happens.
                timed = timed || c.out.empty();
            }
            // Reading stays enabled during a response, so that a client leaving a silent or
            // stalled connection is noticed.
            short events = POLLIN;
            if (c.outPos < c.out.size()) {
                events |= POLLOUT;
            }
            fds.push_back({c.fd, events, 0});
            owners.push_back(&c);
        }
        if (poll(fds.data(), fds.size(), timed ? kPaceTickMs : -1) < 0 && errno != EINTR) {
            break;
        }
        if (fds[1].revents & POLLIN) {
            // The new connection is not in fds yet; its first read comes in the next pass.
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                if (connections.size() >= kMaxConnections) {
                    close(fd);
                } else {
                    connections.push_back(Connection{});
                    connections.back().fd = fd;
                    ++openConnections_;
                }
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            Connection& c = *owners[i - 2];
            bool drop = false;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t got = recv(c.fd, buf, sizeof buf, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                    drop = true; // the client went away
                } else if (got > 0 && !c.requestDone) {
                    c.in.append(buf, static_cast<std::size_t>(got));
                    // A request may arrive in pieces, so the whole buffer is searched, not just
                    // the new part.
                    if (c.in.find("\r\n\r\n") != std::string::npos) {
                        c.requestDone = true;
                        onRequest(c);
                    } else if (c.in.size() > kMaxRequestBytes) {
                        drop = true;
                    }
                }
            }
            if (!drop && (fds[i].revents & POLLOUT) && c.outPos < c.out.size()) {
                ssize_t sent =
                    send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
                if (sent > 0) {
                    c.outPos += static_cast<std::size_t>(sent);
                    if (c.outPos == c.out.size()) {
                        c.out.clear();
                        c.outPos = 0;
                    }
                } else if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                    drop = true;
                }
            }
            // busy() matters here: with "/html?delay=500" out is empty at first, and the
            // connection would otherwise close before its headers were due.
            if (!drop && c.requestDone && c.closeWhenFlushed && !c.busy() && c.out.empty()) {
                drop = true;
            }
            if (drop) {
                // Descriptor 5 becomes -6 and 0 becomes -1, so the mark is negative even for 0.
                // The same formula below gives the number back.
                c.fd = -(c.fd + 1); // marked; closed below
            }
        }
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->fd < 0) {
                close(-(it->fd + 1));
                --openConnections_;
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Clients still connected at shutdown are closed here, whatever they had left to receive.
    for (auto& c : connections) {
        close(c.fd);
        --openConnections_;
    }
}

} // namespace testsupport
