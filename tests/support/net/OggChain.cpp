/*
 * Builds chained Ogg files, works out when each page and link plays, and streams such bytes to an
 * Icecast mount in real time. ParsePages cuts the bytes into pages and PageTimes turns their
 * granule positions into one running clock; OggLinks and OggPutSource both rest on these two. The
 * source computes its schedule once in the constructor, then start() does the HTTP handshake and
 * hands the socket to a thread running send(). That thread owns the socket from then on and closes
 * it on each way out, while stop() only sets a flag under the mutex, wakes the thread and joins
 * it.
 */
#include "OggChain.h"

#include "HttpClient.h"
#include "IcecastServer.h"
#include "TempDir.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// One page of the parsed bytes. firstPacket is a view into the string given to ParsePages, so that
// string must outlive the page and stay unchanged.
struct Page {
    std::size_t offset;
    std::size_t size;
    std::uint32_t serial;
    std::uint64_t granule;
    bool bos;
    bool eos;
    std::string_view firstPacket; // the start of its body (for the codec headers)
};

// Reads a little-endian number by going from the last byte to the first: 44 AC 00 00 (hex) gives
// 0xAC44, that is 44100. The caller must make sure that at + bytes lies within b.
std::uint64_t Le(const std::string& b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

std::vector<Page> ParsePages(const std::string& b) {
    std::vector<Page> pages;
    std::size_t at = 0;
    // A page header has 27 fixed bytes, the last of which counts the segment sizes that follow;
    // their sum is the body length. With one segment of 30 bytes the page takes 27 + 1 + 30 = 58
    // bytes. Parsing ends at the first place without the "OggS" mark or with a page cut short, and
    // the pages found so far are returned.
    while (at + 27 <= b.size() && b.compare(at, 4, "OggS") == 0) {
        std::size_t segments = static_cast<unsigned char>(b[at + 26]);
        if (at + 27 + segments > b.size()) {
            break;
        }
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) {
            body += static_cast<unsigned char>(b[at + 27 + i]);
        }
        std::size_t size = 27 + segments + body;
        if (at + size > b.size()) {
            break;
        }
        auto type = static_cast<unsigned char>(b[at + 5]);
        pages.push_back({at, size, static_cast<std::uint32_t>(Le(b, at + 14, 4)), Le(b, at + 6, 8),
                         (type & 0x02) != 0, (type & 0x04) != 0,
                         std::string_view(b).substr(at + 27 + segments, body)});
        at += size;
    }
    return pages;
}

// Samples per second of the granule positions, from a stream's identification header.
double GranuleRate(std::string_view packet) {
    // The sample rate sits at byte 12 of the Vorbis header, after the type byte, "vorbis", a
    // 4-byte version and the channel count. An unknown codec gives 0, which PageTimes takes as "no
    // usable clock".
    if (packet.size() >= 16 && packet[0] == 1 && packet.substr(1, 6) == "vorbis") {
        std::string b(packet);
        return static_cast<double>(Le(b, 12, 4));
    }
    if (packet.substr(0, 8) == "OpusHead") {
        return 48000.0; // Opus granules always count 48 kHz samples
    }
    return 0;
}

// Play time at the end of every page, across the links of a chain.
std::vector<double> PageTimes(const std::vector<Page>& pages) {
    std::vector<double> times;
    std::map<std::uint32_t, double> rates;
    double linkStart = 0;
    double now = 0;
    bool linkEnded = false;
    for (const auto& p : pages) {
        if (p.bos) {
            // Granule positions start again in each link, so a new link's times are added to the
            // time reached so far. Only the first bos page after an eos opens a link; further bos
            // pages add streams that play alongside. Clearing the rates lets a later link use the
            // same serial with another codec or rate.
            if (linkEnded || rates.empty()) {
                linkStart = now;
                rates.clear();
                linkEnded = false;
            }
            rates[p.serial] = GranuleRate(p.firstPacket);
        }
        double rate = rates.count(p.serial) ? rates[p.serial] : 0;
        // A granule of all ones means that no packet ends on this page, so it has no time of its
        // own and takes the previous one.
        if (p.granule != ~std::uint64_t{0} && rate > 0) {
            // In a second link starting at 3 s, granule 44100 at 44100 Hz gives 3 + 1 = 4 s. The
            // max keeps the clock from running backwards when streams are interleaved.
            now = std::max(now, linkStart + static_cast<double>(p.granule) / rate);
        }
        if (p.eos) {
            linkEnded = true;
        }
        times.push_back(now);
    }
    return times;
}

} // namespace

std::string GenerateChainedOgg(const std::filesystem::path& path,
                               const std::vector<OggSong>& songs) {
    TempDir dir("tarvolo-chain");
    std::string chain;
    for (std::size_t i = 0; i < songs.size(); ++i) {
        auto part = dir.file("song" + std::to_string(i) + ".ogg");
        GenerateAudioFile(part, AudioFormat::OggVorbis, songs[i].seconds, songs[i].tone,
                          AudioTags{.title = songs[i].title});
        // Plain concatenation is enough for a chain, as each part is a complete Ogg stream with
        // its own first and last page.
        chain += ReadFile(part);
    }
    WriteFile(path, chain);
    return chain;
}

std::vector<OggLink> OggLinks(const std::string& oggBytes) {
    auto pages = ParsePages(oggBytes);
    auto times = PageTimes(pages);
    std::vector<OggLink> links;
    double before = 0;
    bool open = false;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].bos && !open) {
            links.push_back({pages[i].serial, pages[i].offset, before, 0});
            open = true;
        }
        if (!links.empty()) {
            // Updated on each page, so the link's last page settles the duration. Two songs of 3 s
            // give starts of 0 and 3 and 3 s each.
            links.back().seconds = times[i] - links.back().startSeconds;
        }
        if (pages[i].eos) {
            open = false;
        }
        before = times[i];
    }
    return links;
}

OggPutSource::OggPutSource(IcecastServer& server, std::string mount, std::string oggBytes,
                           OggPutOptions options)
    : server_(server), mount_(NormalizeMount(mount)), ogg_(std::move(oggBytes)),
      options_(std::move(options)) {
    auto pages = ParsePages(ogg_);
    auto times = PageTimes(pages);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Only the end offset is stored, because ParsePages leaves no gaps: each page starts where
        // the previous one ends.
        pages_.emplace_back(pages[i].offset + pages[i].size, times[i]);
    }
    // A total length of 0 would make every page due at once, and a looping source would then send
    // without any pause.
    if (pages_.empty() || times.back() <= 0) {
        throw std::runtime_error("OggPutSource: no timed Ogg pages in the given bytes");
    }
    length_ = times.back();
    if (options_.startNow) {
        start();
    }
}

OggPutSource::~OggPutSource() {
    stop();
}

std::string OggPutSource::url() const {
    return server_.url(mount_);
}

void OggPutSource::start() {
    if (running_) {
        return;
    }
    // The thread object must not be joinable when a new thread is assigned to it below, or the
    // program would terminate.
    stop(); // joins a thread that ended by itself
    server_.waitForMountGone(mount_, options_.listedTimeout);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error(std::string("OggPutSource: socket: ") + std::strerror(errno));
    }
    // Bounds every blocking send and the wait for Icecast's answer.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(server_.port());
    std::string request =
        "PUT " + mount_ + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_.port()) +
        "\r\nAuthorization: " + BasicAuthorization("source", server_.sourcePassword()) +
        "\r\nContent-Type: " + options_.contentType +
        "\r\nIce-Public: 0\r\nIce-Name: Chained test stream\r\n\r\n";
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buf[1024];
        // Ends at the blank line after the headers, at 8192 bytes, or when recv fails, times out
        // or meets a closed connection. An answer without a 200 status line, an empty one
        // included, counts as a refusal.
        while (answer.find("\r\n\r\n") == std::string::npos && answer.size() < 8192) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            answer.append(buf, static_cast<std::size_t>(n));
        }
    }
    if (answer.compare(0, 12, "HTTP/1.0 200") != 0 && answer.compare(0, 12, "HTTP/1.1 200") != 0) {
        close(fd);
        throw std::runtime_error("OggPutSource: Icecast refused the source on " + mount_ + ": " +
                                 answer.substr(0, answer.find("\r\n")));
    }
    {
        std::lock_guard lock(mutex_);
        // The stop() call above has set the flag, and the new thread would quit at its first wait
        // if it stayed set.
        stopping_ = false;
    }
    sent_ = 0;
    // Set before the thread exists, so that it cannot overwrite the false which a quickly failing
    // send() stores.
    running_ = true;
    thread_ = std::thread([this, fd] { send(fd); });
    if (!server_.waitForMount(mount_, options_.listedTimeout)) {
        // The thread has to be joined before the throw: when start() runs in the constructor, the
        // destructor is not called.
        stop();
        throw std::runtime_error("OggPutSource: mount " + mount_ +
                                 " not listed in time; log: " + server_.errorLog());
    }
}

void OggPutSource::stop() {
    {
        // Changed under the mutex so that the wake-up cannot slip in between the thread's check of
        // the flag and its wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void OggPutSource::send(int fd) {
    const auto t0 = std::chrono::steady_clock::now();
    std::size_t previousEnd = 0;
    for (int round = 0;; ++round) {
        previousEnd = 0;
        for (const auto& [end, playTime] : pages_) {
            // With a length of 6 s and a lead of 500 ms, a page ending at 1.2 s is due 0.7 s after
            // the start in round 0 and 6.7 s in round 1. Counting from t0 each time keeps delays
            // from adding up.
            auto due = t0 +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(round * length_ + playTime)) -
                       options_.lead;
            {
                std::unique_lock lock(mutex_);
                // A due time already past, as for the header pages at time 0, returns at once with
                // the flag's value, so the page goes out without delay.
                if (wake_.wait_until(lock, due, [&] { return stopping_; })) {
                    close(fd);
                    running_ = false;
                    return;
                }
            }
            const char* data = ogg_.data() + previousEnd;
            std::size_t left = end - previousEnd;
            // One send may take only part of the page, so the rest is offered again.
            while (left > 0) {
                ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
                if (n <= 0) {
                    close(fd); // Icecast dropped us (a restart) or stalled past the bound
                    running_ = false;
                    return;
                }
                data += n;
                left -= static_cast<std::size_t>(n);
                sent_ += static_cast<std::size_t>(n);
            }
            previousEnd = end;
        }
        if (!options_.loop) {
            break;
        }
    }
    close(fd);
    running_ = false;
}

} // namespace testsupport
