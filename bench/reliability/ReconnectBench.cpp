// How long a live stream is silent when its station goes away and comes back, with no call
// made: the time from the server (and its source) answering again to the first new audio
// output, and the whole outage as a listener hears it. Also what the seam matcher drops when
// only our connection is cut. Prints figures; checks no goal.

#include "Engine.h"
#include "EngineExtras.h"
#include "HttpClient.h"
#include "IcecastServer.h"
#include "Process.h"
#include "WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Waits for the stream's output to advance past `frames`: new audio is being heard.
bool WaitForSound(StreamHandle stream, std::uint64_t frames, std::chrono::milliseconds timeout) {
    return testsupport::WaitUntil(
        [&] {
            return engine::OutputFrames(stream) > frames + 441 &&
                   BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING;
        },
        timeout, 1ms);
}

void PrintRow(const char* what, std::vector<double> values) {
    if (values.empty()) {
        std::printf("%-52s no successful run\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%-52s median %6.3f s   min %6.3f s   max %6.3f s   (%zu runs)\n", what,
                values[values.size() / 2], values.front(), values.back(), values.size());
}

// A station's encoder: ffmpeg at real-time pace to the mount. Its tone glides up and down
// (18.8 s period, longer than the seam matcher's 10 s of history), so that no stretch of it
// repeats within reach, as with music; a steady sine would match itself a period later.
class GlidingSource {
  public:
    GlidingSource(testsupport::IcecastServer& icecast, std::string mount)
        : icecast_(icecast), mount_(std::move(mount)) {
        start();
    }
    void start() {
        testsupport::ProcessOptions options;
        options.argv = {"ffmpeg",
                        "-nostdin",
                        "-hide_banner",
                        "-loglevel",
                        "error",
                        "-re",
                        "-f",
                        "lavfi",
                        "-i",
                        "aevalsrc=0.5*sin(2*PI*(800*t-600*cos(t/3))):s=44100:c=stereo:d=3600",
                        "-c:a",
                        "libmp3lame",
                        "-b:a",
                        "128k",
                        "-f",
                        "mp3",
                        "-content_type",
                        "audio/mpeg",
                        icecast_.sourceUrl(mount_)};
        process_ = testsupport::Process(std::move(options));
        icecast_.waitForMount(mount_, 20s);
    }
    void restart() {
        process_.stop();
        icecast_.waitForMountGone(mount_, 15s);
        start();
    }
    std::string url() const { return icecast_.url(mount_); }

  private:
    testsupport::IcecastServer& icecast_;
    std::string mount_;
    testsupport::Process process_;
};

bool KillListeners(testsupport::IcecastServer& icecast, const std::string& mount) {
    const std::string admin = "http://admin:" + icecast.adminPassword() +
                              "@127.0.0.1:" + std::to_string(icecast.port()) + "/admin/";
    const auto list = testsupport::HttpGet(admin + "listclients?mount=" + mount);
    const std::regex id("<ID>([0-9]+)</ID>");
    bool killed = false;
    for (std::sregex_iterator it(list.body.begin(), list.body.end(), id), end; it != end; ++it)
        killed |=
            testsupport::HttpGet(admin + "killclient?mount=" + mount + "&id=" + (*it)[1].str())
                .status == 200;
    return killed;
}

} // namespace

int main() {
    constexpr int kRuns = 3;
    BASS_Init(0, 44100, 0, nullptr, nullptr);
    testsupport::IcecastServer icecast;
    GlidingSource source(icecast, "/live.mp3");
    std::this_thread::sleep_for(5s); // a full burst for every new listener

    std::vector<double> reconnected, gap, afterBack, outage, afterDrop, repeat;
    for (int run = 0; run < kRuns; ++run) {
        const StreamHandle stream =
            BASS_StreamCreateURL(source.url().c_str(), 0, 0, nullptr, nullptr);
        if (stream == 0 || !BASS_ChannelPlay(stream, false) || !WaitForSound(stream, 0, 10s)) {
            BASS_StreamFree(stream);
            continue;
        }
        std::this_thread::sleep_for(4s);

        // A quick restart of the server and its source, as after a station's crash: the
        // buffer may hide it. Measured: until connected again, and the silence heard.
        const std::uint64_t connects = engine::ReconnectCount(stream);
        Clock::time_point down = Clock::now();
        icecast.restart();
        source.restart();
        Clock::duration stalled{};
        Clock::time_point last = Clock::now();
        bool done = false;
        while (Clock::now() - down < 15s) {
            std::this_thread::sleep_for(1ms);
            const Clock::time_point now = Clock::now();
            if (BASS_ChannelIsActive(stream) == BASS_ACTIVE_STALLED)
                stalled += now - last;
            last = now;
            if (!done && engine::ReconnectCount(stream) > connects) {
                reconnected.push_back(Seconds(now - down));
                done = true;
            }
        }
        if (done)
            gap.push_back(Seconds(stalled));

        // Down for longer than the buffer lasts: from the server being back (mount listed)
        // to sound again, the backoff's pause included.
        down = Clock::now();
        icecast.stop();
        std::this_thread::sleep_for(5s);
        icecast.start();
        source.restart();
        const Clock::time_point back = Clock::now();
        if (WaitForSound(stream, engine::OutputFrames(stream), 60s)) {
            afterBack.push_back(Seconds(Clock::now() - back));
            outage.push_back(Seconds(Clock::now() - down));
        }
        std::this_thread::sleep_for(8s); // healthy again, and a full burst waits

        // Only our connection is cut; the station goes on.
        const std::uint64_t beforeCut = engine::ReconnectCount(stream);
        const Clock::time_point cut = Clock::now();
        if (KillListeners(icecast, "/live.mp3") &&
            testsupport::WaitUntil([&] { return engine::ReconnectCount(stream) > beforeCut; }, 20s,
                                   1ms) &&
            testsupport::WaitUntil([&] { return engine::LastSeamRepeatFrames(stream) > 0; }, 5s,
                                   5ms)) {
            afterDrop.push_back(Seconds(Clock::now() - cut));
            repeat.push_back(engine::LastSeamRepeatFrames(stream) / 44100.0);
        }
        BASS_StreamFree(stream);
    }
    std::printf("Icecast on loopback, 128 kbit/s MP3 mount, burst 64 KiB, 3 s buffer; reconnect "
                "at once, then after 1 s, 2 s, 4 s ...\n");
    PrintRow("quick server restart: restart -> connected again", reconnected);
    PrintRow("quick server restart: silence heard", gap);
    PrintRow("server down 5 s: server back -> sound again", afterBack);
    PrintRow("server down 5 s: down -> sound again", outage);
    PrintRow("listener cut: cut -> seam matched", afterDrop);
    PrintRow("listener cut: repeated audio dropped at the seam", repeat);
    BASS_Free();
    return 0;
}
