// Chained Ogg streams, as a station that starts a new logical stream at every song sends
// them: a file made of several Ogg Vorbis files one after another, each with its own title
// comment (ffmpeg writes the key as "title="; Vorbis comment keys ignore case), and a source
// that pushes such bytes to an Icecast mount with HTTP PUT at the pace the audio plays.
//
//   auto ogg = testsupport::GenerateChainedOgg(dir.file("chain.ogg"),
//       {{"Первая", 3.0}, {"Second", 3.0, {.frequency = 861.3}}});
//   testsupport::OggPutSource source(icecast, "/chain.ogg", ogg);
#pragma once

#include "AudioFile.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

using namespace std::chrono_literals;

class IcecastServer;

struct OggSong {
    std::string title; // UTF-8, the stream's title comment; empty: none
    double seconds = 3.0;
    Tone tone{};
};

// Writes the songs as one chained Ogg Vorbis file (overwritten) and returns its bytes.
// Throws std::runtime_error if ffmpeg fails.
std::string GenerateChainedOgg(const std::filesystem::path& path,
                               const std::vector<OggSong>& songs);

// Where each logical stream of Ogg bytes starts and how long it plays (from the pages'
// granule positions), e.g. to know when a song change is heard.
struct OggLink {
    std::uint32_t serial = 0;
    std::size_t offset = 0;  // byte offset of its first page
    double startSeconds = 0; // play time at which it starts
    double seconds = 0;      // its duration
};
std::vector<OggLink> OggLinks(const std::string& oggBytes);

struct OggPutOptions {
    std::string contentType = "application/ogg";
    bool loop = true;     // start over at the end (the titles come round again)
    bool startNow = true; // false: call start() yourself
    // How far the source runs ahead of real time, as an encoder's output buffer does.
    std::chrono::milliseconds lead = 500ms;
    std::chrono::milliseconds listedTimeout = 20s;
};

// An HTTP PUT source (Icecast 2.4's source protocol) sending the pages of Ogg bytes paced by
// their granule positions, from a thread of its own that stop() and the destructor join.
class OggPutSource {
  public:
    // The server must outlive the source. `oggBytes` must be a (chained) Ogg Vorbis or Opus
    // stream.
    OggPutSource(IcecastServer& server, std::string mount, std::string oggBytes,
                 OggPutOptions options = {});
    ~OggPutSource();
    OggPutSource(const OggPutSource&) = delete;
    OggPutSource& operator=(const OggPutSource&) = delete;

    // Connects, is accepted, starts sending, and waits until the mount is listed. Throws
    // std::runtime_error on failure. Does nothing if it is running.
    void start();
    // Closes the connection (Icecast drops the mount) and joins the thread.
    void stop();
    bool running() const { return running_.load(); }
    // Bytes sent so far in this run.
    std::size_t bytesSent() const { return sent_.load(); }

    std::string url() const;

  private:
    void send(int fd);

    IcecastServer& server_;
    std::string mount_;
    std::string ogg_;
    std::vector<std::pair<std::size_t, double>> pages_; // (end offset, play time at its end)
    double length_ = 0;
    OggPutOptions options_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> running_{false};
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

} // namespace testsupport
