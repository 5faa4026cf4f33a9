// A small HTTP server inside the test process whose paths select misbehaviours, for the
// failure paths a real station can take: stalls, drops, garbage, trickles, errors,
// redirects, SHOUTcast-style "ICY 200 OK" answers with in-band titles, and given files
// (playlists, audio). Audio paths serve real MP3 bytes (ffmpeg-made) at about real time.
//
// One thread, poll-based, on 127.0.0.1 and a free port; the destructor stops and joins it and
// closes every connection. All methods are safe from any thread.
//
// Paths (query values percent-encoded; every audio path also takes rate=B/s, burst=BYTES and
// delay=MS before the response starts; every fault path takes times=K: only the first K
// requests of that exact URL misbehave, later ones are answered as /mp3, a station that
// comes back, e.g. for reconnect tests):
//   /mp3                     200 audio/mpeg, the MP3 looped forever at real time
//   /stall                   200 audio/mpeg headers, then nothing (the connection stays open)
//   /stall?after=N           the same after N bytes of MP3 (paced): a stream that stalls
//   /stall-before-headers    reads the request, answers nothing
//   /close                   closes the connection without an answer
//   /drop?after=N            200 audio/mpeg, N bytes of MP3 (paced), then closes
//   /garbage                 200 audio/mpeg, random bytes forever (16000 B/s unless rate=)
//   /trickle                 200 audio/mpeg, MP3 at 200 B/s (unless rate=)
//   /404                     404 Not Found (text/html)
//   /status?code=N           that status with a short text/html body
//   /html                    200 text/html page
//   /redirect?to=URL         302 with Location: URL (code=301/303/307/308 for others)
//   /redirect-loop           302 to itself
//   /icy?title=T&metaint=N   "ICY 200 OK", icy-name/icy-genre/icy-br headers, MP3 forever.
//                            With a request header "Icy-MetaData: 1": icy-metaint N (default
//                            16000) and a StreamTitle='T'; block every N bytes. T is raw
//                            bytes (UTF-8 or Windows-1251 as the test encodes them); without
//                            title= the server's icyTitle() is used, changeable at run time.
//                            http=1 sends "HTTP/1.0 200 OK" instead of the ICY status line.
//   any path given to addFile()   that file, 200, its content type, Content-Length
// Anything else: 404.
#pragma once

#include "AudioFile.h"
#include "HttpClient.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct RecordedRequest {
    std::string method;
    std::string target; // path and query as sent
    std::string path;   // without the query
    HttpHeaders headers;
    std::optional<std::string> header(std::string_view name) const { // case-insensitive
        return FindHeader(headers, name);
    }
};

struct FaultServerOptions {
    // MP3 bytes the audio paths serve. Empty: 20 s of a 430.7 Hz sine at amplitude 0.5,
    // 128 kbit/s 44100 Hz stereo, generated with ffmpeg at construction.
    std::string mp3{};
    // Real-time pace of mp3 (128 kbit/s = 16000 B/s).
    std::size_t bytesPerSecond = 16000;
    // Bytes of audio sent at once before pacing starts, as a station's burst (about 1 s).
    std::size_t burstBytes = 16384;
};

class FaultServer {
  public:
    // Listening when constructed. Throws std::runtime_error if it cannot bind or make the MP3.
    explicit FaultServer(FaultServerOptions options = {});
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    std::uint16_t port() const { return port_; }
    // http://127.0.0.1:PORT + pathAndQuery ("/stall", "/drop?after=1000").
    std::string url(const std::string& pathAndQuery) const;
    // Convenience URLs.
    std::string redirectUrl(const std::string& to, int code = 302) const;
    std::string dropUrl(std::size_t afterBytes) const;
    std::string icyUrl(const std::string& titleBytes, std::size_t metaint = 16000) const;

    // Serves `bytes` at `path` (e.g. "/list.pls", "/live.m3u8") with that content type;
    // paced: at the audio pace (for audio files) instead of all at once. Returns the URL.
    // Replaces an earlier file at that path.
    std::string addFile(const std::string& path, std::string bytes, std::string contentType,
                        bool paced = false);

    // Makes `seconds` of the tone as HLS with ffmpeg (AAC in MPEG-TS segments of 2 s, a VOD
    // playlist ending in #EXT-X-ENDLIST) and serves the playlist at `playlistPath` (e.g.
    // "/hls/live.m3u8") and its segments beside it. Returns the playlist URL. Throws
    // std::runtime_error if ffmpeg fails.
    std::string addHls(const std::string& playlistPath, double seconds = 6.0,
                       const Tone& tone = {});

    // The title /icy sends when its URL has no title=.
    void setIcyTitle(std::string titleBytes);
    std::string icyTitle() const;

    // Requests received so far (complete header blocks), oldest first.
    std::vector<RecordedRequest> requests() const;
    // Waits until at least n requests arrived, at most `timeout`.
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
    // Connections currently open (e.g. to check a client closed its stalled connection).
    std::size_t openConnections() const;

    // The MP3 bytes the audio paths serve.
    const std::string& mp3() const { return *mp3_; }

  private:
    struct Connection;
    struct File {
        std::shared_ptr<const std::string> bytes;
        std::string contentType;
        bool paced;
    };
    void run();
    void onRequest(Connection& c);
    bool pump(Connection& c, std::chrono::steady_clock::time_point now);

    FaultServerOptions options_;
    std::shared_ptr<const std::string> mp3_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> openConnections_{0};

    mutable std::mutex mutex_;
    mutable std::condition_variable requestArrived_;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, File> files_;
    std::map<std::string, std::size_t> hits_; // requests per exact target, for times=
    std::string icyTitle_;

    std::thread thread_; // last: started after everything above exists
};

} // namespace testsupport
