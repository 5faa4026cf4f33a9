// Streams switched every few hundred ms, as a restless listener or a broken station list
// would, between a live Icecast stream, refused and faulty URLs, playlists and local files,
// while a second thread makes the visualiser's three calls on whatever handle is current
// without a lock. Afterwards the process must be back where it started: its threads, its
// file descriptors and (without sanitizers, which keep freed memory on purpose) its memory.

#include "Engine.h"
#include "EngineExtras.h"
#include "FaultServer.h"
#include "FreePort.h"
#include "IcecastServer.h"
#include "LiveSource.h"
#include "TempDir.h"
#include "TestAudio.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVOLO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVOLO_SANITIZED 1
#endif
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int CountEntries(const char* folder) {
    int count = 0;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

long RssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

struct Usage {
    int threads;
    int fds;
    long rssKiB;
};

Usage Measure() {
    // The directory stream of the fd count is itself one descriptor.
    return {CountEntries("/proc/self/task"), CountEntries("/proc/self/fd") - 1, RssKiB()};
}

std::chrono::seconds SoakLength() {
    if (const char* text = std::getenv("TARVOLO_SOAK_SECONDS"))
        return std::chrono::seconds(std::max(10L, std::strtol(text, nullptr, 10)));
#ifdef TARVOLO_SANITIZED
    return 40s; // several times slower: fewer switches, the same kinds
#else
    return 100s;
#endif
}

enum class Kind { Url, File };
struct Target {
    Kind kind;
    std::string where;
    bool slow = false; // the open waits for the whole 5 s bound
};

TEST(Soak, SwitchingStreamsLeavesNoThreadDescriptorOrMemoryBehind) {
    testsupport::IcecastServer icecast;
    testsupport::LiveSource mp3(icecast, "/live.mp3");
    testsupport::LiveSource ogg(icecast, "/live.ogg",
                                {.format = testsupport::AudioFormat::OggVorbis});
    testsupport::FaultServer faults;
    testsupport::TempDir dir;
    const std::string dead =
        "http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "/gone.mp3";
    faults.addFile("/list.pls", "[playlist]\nFile1=" + dead + "\nFile2=" + mp3.url() + "\n",
                   "audio/x-scpls");

    std::vector<Target> targets = {
        {Kind::Url, mp3.url()},
        {Kind::Url, ogg.url()},
        {Kind::Url, mp3.url()},
        {Kind::Url, dead},
        {Kind::Url, faults.url("/list.pls")},
        {Kind::Url, faults.url("/mp3")},
        {Kind::Url, faults.url("/icy?title=Soak")},
        {Kind::Url, faults.url("/drop?after=20000")},
        {Kind::Url, faults.url("/garbage"), true},
        {Kind::Url, faults.url("/trickle?burst=16384")},
        {Kind::Url, faults.url("/stall"), true},
        {Kind::Url, faults.url("/stall-before-headers"), true},
        {Kind::Url, faults.url("/404")},
        {Kind::Url, faults.url("/html")},
        {Kind::Url, faults.url("/close")},
        {Kind::Url, faults.redirectUrl(mp3.url())},
        {Kind::Url, "file:///etc/hostname"},
    };
    for (const auto format : {testsupport::AudioFormat::Mp3, testsupport::AudioFormat::OggVorbis,
                              testsupport::AudioFormat::Flac, testsupport::AudioFormat::M4a}) {
        const auto path = dir.path() / ("tone" + testsupport::ExtensionOf(format));
        testsupport::GenerateAudioFile(path, format, 1.5);
        targets.push_back({Kind::File, path.string()});
    }
    const auto notAudio = dir.path() / "not-audio.mp3";
    testsupport::WriteFile(notAudio, std::string(5000, 'x'));
    targets.push_back({Kind::File, notAudio.string()});
    targets.push_back({Kind::File, (dir.path() / "missing.mp3").string()});

    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    std::atomic<StreamHandle> current{0};
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> visualiserCalls{0};
    std::atomic<bool> badValue{false};
    std::thread visualiser([&] {
        std::array<float, 1025> fft{};
        while (!done.load()) {
            const StreamHandle handle = current.load(std::memory_order_relaxed);
            fft[1024] = -1.0f;
            if (BASS_ChannelGetData(handle, fft.data(), BASS_DATA_FFT2048) == 4096)
                for (int i = 0; i < 1024; ++i)
                    badValue = badValue || !(fft[i] >= 0.0f) || fft[1024] != -1.0f;
            const std::uint32_t active = BASS_ChannelIsActive(handle);
            const std::uint32_t level = BASS_ChannelGetLevel(handle);
            badValue = badValue || active > BASS_ACTIVE_PAUSED || (level & 0xFFFF) > 32768 ||
                       (level >> 16) > 32768;
            visualiserCalls.fetch_add(3, std::memory_order_relaxed);
            std::this_thread::sleep_for(500us);
        }
    });

    std::mt19937 random(20261222);
    int switches = 0;
    int opened = 0;
    std::vector<const Target*> fast;
    std::vector<const Target*> slow;
    for (const Target& target : targets)
        (target.slow ? slow : fast).push_back(&target);
    const auto switchTo = [&](const Target& target) {
        BASS_StreamFree(current.load());
        current.store(0);
        const StreamHandle handle =
            target.kind == Kind::Url
                ? BASS_StreamCreateURL(target.where.c_str(), 0, 0, nullptr, nullptr)
                : BASS_StreamCreateFile(false, target.where.c_str(), 0, 0, 0);
        current.store(handle);
        ++switches;
        if (handle == 0)
            return;
        ++opened;
        BASS_ChannelPlay(handle, false);
        // Now and then what a listener does meanwhile.
        switch (random() % 8) {
        case 0:
            BASS_ChannelPause(handle);
            std::this_thread::sleep_for(50ms);
            BASS_ChannelPlay(handle, false);
            break;
        case 1:
            BASS_ChannelStop(handle);
            BASS_ChannelPlay(handle, false);
            break;
        case 2:
            BASS_ChannelSetPosition(handle, 0, BASS_POS_BYTE);
            break;
        default:
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 350));
    };
    // Mostly quick switches; now and then a server that holds the open for its whole bound.
    const auto switchOnce = [&] {
        switchTo(random() % 10 == 0 ? *slow[random() % slow.size()]
                                    : *fast[random() % fast.size()]);
    };

    // Warm-up: the libraries' one-time set-up (TLS, name service, codec tables) happens here.
    for (const Target* target : fast)
        switchTo(*target);
    switchTo(*slow.front());
    BASS_StreamFree(current.exchange(0));
    std::this_thread::sleep_for(2s);
    const Usage before = Measure();

    const Clock::time_point end = Clock::now() + SoakLength();
    while (Clock::now() < end)
        switchOnce();
    BASS_StreamFree(current.exchange(0));
    done = true;
    visualiser.join();

    // Streams whose thread was stuck in a call FFmpeg cannot interrupt end by themselves; the
    // fault server closes its side of connections it sees closed.
    Usage after = Measure();
    const auto settled = [&] {
        after = Measure();
        return after.threads <= before.threads && after.fds <= before.fds;
    };
    const Clock::time_point settleEnd = Clock::now() + 15s;
    while (!settled() && Clock::now() < settleEnd)
        std::this_thread::sleep_for(100ms);
    std::printf("soak: %d switches (%d opened), %llu visualiser calls; threads %d -> %d, fds %d -> "
                "%d, VmRSS %ld -> %ld KiB\n",
                switches, opened, static_cast<unsigned long long>(visualiserCalls.load()),
                before.threads, after.threads, before.fds, after.fds, before.rssKiB, after.rssKiB);
    EXPECT_FALSE(badValue.load()) << "a visualiser call gave an impossible value";
    EXPECT_GT(opened, 0);
    EXPECT_LE(after.threads, before.threads);
    EXPECT_LE(after.fds, before.fds);
#ifndef TARVOLO_SANITIZED
    // Allocator caches and the engine's per-thread arenas may keep some; a leak of one stream
    // per switch (its ring alone is 1 MiB) would pass this by far.
    EXPECT_LT(after.rssKiB, before.rssKiB + 32 * 1024);
#endif
    EXPECT_TRUE(BASS_Free());
}

} // namespace
