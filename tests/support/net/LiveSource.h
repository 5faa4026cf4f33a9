// A live source for a mount: the ffmpeg command line encoding a generated sine at real-time
// pace (-re) straight to Icecast (icecast:// output), as a station's encoder does.
//
//   testsupport::IcecastServer icecast;
//   testsupport::LiveSource mp3(icecast, "/live.mp3");                        // listed, or throws
//   testsupport::LiveSource ogg(icecast, "/live.ogg", {.format =
//   testsupport::AudioFormat::OggVorbis});
#pragma once

#include "AudioFile.h"
#include "Process.h"

#include <chrono>
#include <string>

namespace testsupport {

class IcecastServer;

struct LiveSourceOptions {
    // Mp3, OggVorbis, OggOpus or AacAdts (what Icecast can relay).
    AudioFormat format = AudioFormat::Mp3;
    Tone tone{}; // 430.7 Hz (FFT bin 20), amplitude 0.5, both channels unless rightAmplitude >= 0
    // An ffmpeg aevalsrc expression of t, for both channels, in place of the tone's sine (for
    // example a gliding pitch, which never repeats itself as a steady sine does).
    std::string wave{};
    // Ogg formats: the TITLE comment of the stream. Empty: none.
    std::string title{};
    bool startNow = true; // false: call start() yourself
    // Bound for start(): ffmpeg needs up to a second or two to start on a loaded machine.
    std::chrono::milliseconds listedTimeout = 20s;
};

class LiveSource {
  public:
    // The server must outlive the source.
    LiveSource(IcecastServer& server, std::string mount, LiveSourceOptions options = {});
    ~LiveSource(); // stop()
    LiveSource(const LiveSource&) = delete;
    LiveSource& operator=(const LiveSource&) = delete;

    // Starts ffmpeg and waits until the mount is listed. Throws std::runtime_error (with
    // ffmpeg's messages) if it is not listed in time. Does nothing if it is running.
    void start();
    // Stops ffmpeg (SIGTERM, then SIGKILL), without waiting for Icecast to drop the mount;
    // use server.waitForMountGone(mount) for that.
    void stop();
    // stop(), then start() once Icecast has dropped the old source.
    void restart();
    bool running();

    const std::string& mount() const { return mount_; }
    std::string url() const; // the listener URL
    const LiveSourceOptions& options() const { return options_; }
    std::string ffmpegMessages() const { return process_.stderrText(); }

  private:
    IcecastServer& server_;
    std::string mount_;
    LiveSourceOptions options_;
    Process process_;
};

} // namespace testsupport
