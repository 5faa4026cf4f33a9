// How long a live stream is silent when its station goes away and comes back, with no call
// made: the time from the server (and its source) answering again to the first new audio
// output, and the whole outage as a listener hears it. Also what the seam matcher drops when
// only our connection is cut. Prints figures; checks no goal.

#include "Engine.h"
#include "EngineExtras.h"
#include "IcecastServer.h"
#include "LiveSource.h"
#include "Process.h"
#include "WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// A station's encoder whose tone glides up and down (18.8 s period, longer than the seam
// matcher's 10 s of history), so that no stretch of it repeats within reach, as with music; a
// steady sine would match itself a period later.
constexpr const char* GlidingWave = "0.5*sin(2*PI*(800*t-600*cos(t/3)))";

} // namespace

int main() {
    constexpr int kRuns = 3;
    BASS_Init(0, 44100, 0, nullptr, nullptr);
    testsupport::IcecastServer icecast;
    testsupport::LiveSource source(icecast, "/live.mp3", {.wave = GlidingWave});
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
        if (icecast.dropListeners("/live.mp3") > 0 &&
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
