// Start-up and decoding figures of the engine beside reference players, printed side by side:
//  - time from BASS_StreamCreateURL to the first sounding output sample on a loopback Icecast
//    mount whose source has run 5 s (so the listener's burst starts mid-frame), against
//    `mpv --no-video` from launch to its first sounding sample on the same URL;
//  - decoding throughput of a local MP3 against `ffmpeg -i FILE -f null -`.
// No goals are checked here; the figures are for reading.

#include "Engine.h"
#include "EngineExtras.h"
#include "IcecastServer.h"
#include "LiveSource.h"
#include "MediaInput.h"
#include "Process.h"
#include "TempDir.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Converts through a double-based duration, so fractions of a second survive whatever tick the
// clock uses.
double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Takes its own copy, so sorting leaves the caller's list in round order for printing. An empty
// list gives -1, the same mark the measuring functions return on failure. Five values yield index
// 5 / 2 = 2, the middle one; an even count yields the upper of the two middle values.
double Median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Create to first sounding output: the level (peak of the last 20 ms output) turns non-zero
// at the output pass that carried the first non-silent sample.
double EngineFirstSound(const std::string& url) {
    // The clock starts before the stream is created, so connecting, probing and buffering all
    // count towards the figure.
    const auto start = Clock::now();
    const StreamHandle stream = BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr);
    if (stream == 0)
        return -1;
    BASS_ChannelPlay(stream, false);
    double result = -1;
    // Gives up after 10 s with result still -1. The 200 us pause between polls bounds how late a
    // first sound can be noticed without keeping a core busy.
    while (Clock::now() - start < 10s) {
        if (BASS_ChannelGetLevel(stream) != 0) {
            result = Seconds(Clock::now() - start);
            break;
        }
        std::this_thread::sleep_for(200us);
    }
    // Runs after a timeout as well as after a success, so the next round starts with a connection
    // of its own.
    BASS_StreamFree(stream);
    return result;
}

// mpv writes what it would play to a FIFO (--ao=pcm, no header); the first non-zero sample
// read from it is its first sound. PCM output has no device latency, which favours mpv.
double MpvFirstSound(const std::string& url, const std::filesystem::path& dir) {
    const std::string fifo = (dir / "mpv.pcm").string();
    // mkfifo fails on a path that already exists, so whatever stands at that path has to go first.
    // The FIFO is made before the clock starts and before mpv is launched, so its creation costs
    // mpv nothing.
    unlink(fifo.c_str());
    if (mkfifo(fifo.c_str(), 0600) != 0)
        return -1;
    const auto start = Clock::now();
    testsupport::ProcessOptions options;
    options.argv = {"mpv",
                    "--no-video",
                    "--really-quiet",
                    "--no-config",
                    "--ao=pcm",
                    "--ao-pcm-waveheader=no",
                    "--audio-format=s16",
                    "--ao-pcm-file=" + fifo,
                    url};
    options.stdoutMode = testsupport::Output::Discard;
    options.stderrMode = testsupport::Output::Discard;
    testsupport::Process mpv(options);
    // Without O_NONBLOCK this open would wait for a writer, and if mpv never opened its end the 10
    // s limit below would not be reached.
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    double result = -1;
    std::vector<std::int16_t> buffer(4096);
    while (fd >= 0 && Clock::now() - start < 10s && result < 0) {
        // The size is in bytes: 4096 samples of two bytes make 8192. A read gives 0 while no
        // writer has the FIFO open and -1 while a writer has sent nothing yet; both cases go to
        // the short sleep and another try.
        const ssize_t got = read(fd, buffer.data(), buffer.size() * 2);
        if (got > 0) {
            for (ssize_t i = 0; i < got / 2; ++i)
                if (buffer[i] != 0) {
                    // The break leaves only the scan of this buffer; the outer loop then ends
                    // because result is no longer negative.
                    result = Seconds(Clock::now() - start);
                    break;
                }
        } else {
            std::this_thread::sleep_for(200us);
        }
    }
    // The read end closes before mpv is stopped, so a write blocked on a full FIFO is released
    // rather than left waiting for a reader.
    if (fd >= 0)
        close(fd);
    mpv.stop();
    unlink(fifo.c_str());
    return result;
}

// The server's own share: a bare socket from connect to the first byte of audio after the
// response headers. No player can start sooner.
double ServerFirstAudioByte(std::uint16_t port, const std::string& mount) {
    const auto start = Clock::now();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    double result = -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // A reply to an HTTP/1.0 request may not use chunked coding, so the bytes after the blank
        // line are the body itself and not a chunk length.
        const std::string request = "GET " + mount + " HTTP/1.0\r\n\r\n";
        if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            std::string received;
            char buffer[4096];
            // Limits each read to 5 s; a silent server then makes read return -1, which ends the
            // loop with result still -1.
            timeval timeout{5, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            for (;;) {
                const ssize_t got = read(fd, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                received.append(buffer, static_cast<std::size_t>(got));
                const auto end = received.find("\r\n\r\n");
                // The headers can arrive in pieces, so the search covers everything received so
                // far. The blank line takes four bytes and at least one more must follow: with the
                // terminator at 200, 204 bytes are headers alone and the 205th is the first of the
                // audio.
                if (end != std::string::npos && received.size() > end + 4) {
                    result = Seconds(Clock::now() - start);
                    break;
                }
            }
        }
    }
    close(fd);
    return result;
}

// Decodes the whole file in this process and returns the wall time, opening included. The length
// of the decoded audio comes back through audioSeconds, which keeps its old value if the file
// can't be opened.
double EngineDecodeSeconds(const std::string& path, double& audioSeconds) {
    std::atomic<bool> abort{false};
    engine::MediaInput input(abort);
    const auto start = Clock::now();
    if (!input.openFile(path, Clock::now() + 10s))
        return -1;
    std::vector<float> out;
    std::uint64_t frames = 0;
    for (;;) {
        // Emptying the vector before each call makes its size afterwards the yield of that call
        // alone, while its capacity is kept, so the loop does not allocate afresh each time.
        out.clear();
        if (input.decode(out) == engine::MediaInput::Result::End)
            break;
        // Samples are interleaved stereo, so 2304 floats count as 1152 frames.
        frames += out.size() / 2;
    }
    audioSeconds = static_cast<double>(frames) / engine::kOutputRate;
    return Seconds(Clock::now() - start);
}

// Measures a complete run through the shell, so process start-up is part of ffmpeg's time, unlike
// in EngineDecodeSeconds. A non-zero exit status gives -1.
double FfmpegDecodeSeconds(const std::string& path) {
    const auto start = Clock::now();
    const std::string command = "ffmpeg -nostdin -loglevel error -i '" + path + "' -f null -";
    if (std::system(command.c_str()) != 0)
        return -1;
    return Seconds(Clock::now() - start);
}

} // namespace

int main() {
    testsupport::TempDir dir;
    // The shell's own lookup succeeds only if mpv is found; otherwise its rounds and the
    // comparison are left out and the other figures still print.
    const bool haveMpv = std::system("command -v mpv >/dev/null 2>&1") == 0;

    std::printf("== Stream start-up: loopback Icecast MP3 mount, 128 kbit/s, source running 5 s\n");
    {
        // The source is declared after the server it feeds, so at the end of the block it is
        // destroyed first, while the server still exists.
        testsupport::IcecastServer icecast;
        testsupport::LiveSource source(icecast, "/live.mp3");
        std::this_thread::sleep_for(5s);
        // Initialised once around all the rounds, so setting up the output is not part of any
        // start-up figure.
        BASS_Init(0, 44100, 0, nullptr, nullptr);
        std::vector<double> ours;
        std::vector<double> mpv;
        std::vector<double> floor;
        // The measurements take turns within a round, so a slow spell of the machine falls on all
        // of them and not on one alone.
        for (int round = 0; round < 5; ++round) {
            floor.push_back(ServerFirstAudioByte(icecast.port(), "/live.mp3"));
            ours.push_back(EngineFirstSound(source.url()));
            if (haveMpv)
                mpv.push_back(MpvFirstSound(source.url(), dir.path()));
        }
        BASS_Free();
        std::printf("  %-46s", "server alone: connect -> first audio byte");
        for (double s : floor)
            std::printf(" %6.3f", s);
        std::printf("   median %.3f s\n", Median(floor));
        std::printf("  %-46s", "tarvolo: BASS_StreamCreateURL -> first sound");
        for (double s : ours)
            std::printf(" %6.3f", s);
        std::printf("   median %.3f s\n", Median(ours));
        if (haveMpv) {
            std::printf("  %-46s", "mpv --no-video: launch -> first sound");
            for (double s : mpv)
                std::printf(" %6.3f", s);
            std::printf("   median %.3f s\n", Median(mpv));
            // With medians of 0.05 s for the server, 0.10 s for tarvolo and 0.40 s for mpv, this
            // prints a ratio of 0.25 and 0.050 s against 0.350 s. The goal is only text here;
            // nothing compares against it.
            std::printf("  ratio tarvolo / mpv: %.2f (goal <= 0.5); beyond the server's share: "
                        "%.3f s vs %.3f s\n",
                        Median(ours) / Median(mpv), Median(ours) - Median(floor),
                        Median(mpv) - Median(floor));
        } else {
            std::printf("  mpv not installed: no comparison\n");
        }
    }

    std::printf("== Local MP3 decoding throughput (10 min, 128 kbit/s stereo)\n");
    {
        const std::string path = (dir.path() / "long.mp3").string();
        // aevalsrc takes one expression per channel, parted by a bar, so left and right carry
        // different tones. The outer double quotes keep the shell from reading that bar as a pipe.
        const std::string make =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
            "\"aevalsrc=0.5*sin(2*PI*430.7*t)|0.3*sin(2*PI*1000*t):s=44100:d=600\" "
            "-c:a libmp3lame -b:a 128k '" +
            path + "'";
        // Ends with status 0 even so, as the start-up figures are already printed.
        if (std::system(make.c_str()) != 0) {
            std::printf("  could not make the file\n");
            return 0;
        }
        std::vector<double> ours;
        std::vector<double> theirs;
        double audioSeconds = 0;
        for (int round = 0; round < 3; ++round) {
            ours.push_back(EngineDecodeSeconds(path, audioSeconds));
            theirs.push_back(FfmpegDecodeSeconds(path));
        }
        const double o = Median(ours);
        const double t = Median(theirs);
        // Speed is audio length over elapsed time: 600 s decoded in 2 s prints as 300x.
        std::printf("  %-46s %7.3f s  %6.0fx real time\n", "tarvolo: open + decode + resample", o,
                    audioSeconds / o);
        // ffmpeg's row uses the length counted by EngineDecodeSeconds, since its own run yields
        // only a time.
        std::printf("  %-46s %7.3f s  %6.0fx real time\n", "ffmpeg -i FILE -f null -", t,
                    audioSeconds / t);
        // Throughput is the inverse of time, hence theirs over ours: 1.8 s against 2.0 s gives
        // 0.90.
        std::printf("  throughput tarvolo / ffmpeg: %.2fx (goal >= 0.9)\n", t / o);
    }
    return 0;
}
