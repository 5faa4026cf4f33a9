// Live streams against what real stations do: servers that restart, stall or drop us, links
// that are playlists, Ogg streams chained song after song, titles in two encodings, pauses
// longer than the buffer. A real Icecast fed by ffmpeg, and the fault server.

#include "AudioFile.h"
#include "EngineExtras.h"
#include "EngineFixture.h"
#include "FaultServer.h"
#include "FreePort.h"
#include "IcecastServer.h"
#include "LiveSource.h"
#include "Process.h"
#include "TempDir.h"
#include "TestAudio.h"

#include <array>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace enginetest {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kHalfScale = 32768 / 2;

bool Sounding(StreamHandle stream) {
    return BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING &&
           LeftLevel(BASS_ChannelGetLevel(stream)) > 0.8 * kHalfScale;
}

int PeakOf(StreamHandle stream) {
    std::array<float, 1025> fft{};
    if (BASS_ChannelGetData(stream, fft.data(), BASS_DATA_FFT2048) != 4096)
        return -1;
    return PeakBin(fft.data());
}

StreamHandle Open(const std::string& url) {
    return BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Reconnecting

enum class Outage { ServerRestart, ServerKill, SourceRestart };

struct OutageCase {
    const char* name;
    Outage outage;
    testsupport::AudioFormat format;
    const char* mount;
};

const OutageCase kOutages[] = {
    {"server_restart_mp3", Outage::ServerRestart, testsupport::AudioFormat::Mp3, "/live.mp3"},
    {"server_kill_mp3", Outage::ServerKill, testsupport::AudioFormat::Mp3, "/live.mp3"},
    {"source_restart_mp3", Outage::SourceRestart, testsupport::AudioFormat::Mp3, "/live.mp3"},
    {"server_restart_ogg", Outage::ServerRestart, testsupport::AudioFormat::OggVorbis, "/live.ogg"},
};

class Reconnect : public SilentEngine, public ::testing::WithParamInterface<OutageCase> {
  protected:
    testsupport::IcecastServer icecast;
};

TEST_P(Reconnect, PlaysAgainWithoutAnyCallAfterAnOutage) {
    testsupport::LiveSource source(icecast, GetParam().mount, {.format = GetParam().format});
    const StreamHandle stream = Open(source.url());
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFor([&] { return Sounding(stream); }));

    switch (GetParam().outage) {
    case Outage::ServerRestart:
        icecast.restart();
        break;
    case Outage::ServerKill:
        icecast.kill();
        icecast.start();
        break;
    case Outage::SourceRestart:
        source.stop();
        icecast.waitForMountGone(source.mount());
        break;
    }
    // The buffered audio plays out, then the stream reports the stall, still playing.
    ASSERT_TRUE(WaitFor(
        [&] {
            return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STALLED &&
                   BASS_ChannelGetLevel(stream) == 0;
        },
        20s));
    source.restart();
    // Within the backoff (at once, 1 s, 2 s, 4 s, ...): sound again, without a call.
    ASSERT_TRUE(WaitFor([&] { return Sounding(stream); }, 30s));
    EXPECT_EQ(PeakOf(stream), 20);
    EXPECT_GE(engine::ReconnectCount(stream), 1u);
    EXPECT_TRUE(BASS_StreamFree(stream));
}

INSTANTIATE_TEST_SUITE_P(Outages, Reconnect, ::testing::ValuesIn(kOutages),
                         [](const auto& info) { return std::string(info.param.name); });

class LiveFaults : public SilentEngine {
  protected:
    testsupport::IcecastServer icecast;
};

// A server that stops answering without closing anything (SIGSTOP: its sockets stay open)
// is left after the stall bound and tried again until it answers.
TEST_F(LiveFaults, AServerThatStallsIsReconnected) {
    testsupport::LiveSource source(icecast, "/live.mp3");
    const StreamHandle stream = Open(source.url());
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFor([&] { return Sounding(stream); }));
    const pid_t pid = std::stoi(testsupport::ReadFile(icecast.directory() / "icecast.pid"));
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STALLED; }, 20s));
    std::this_thread::sleep_for(6s); // past the stall bound: the engine has let go
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(WaitFor([&] { return Sounding(stream); }, 40s));
    EXPECT_GE(engine::ReconnectCount(stream), 1u);
    EXPECT_TRUE(BASS_StreamFree(stream));
}

// A trickle (here 1 byte/s after a burst) keeps FFmpeg's read timeout quiet; no audio for the
// stall bound counts as a stall all the same.
TEST_F(LiveFaults, ATrickleAfterTheBurstCountsAsAStall) {
    testsupport::FaultServer faults;
    const StreamHandle stream = Open(faults.url("/trickle?burst=49152&rate=1"));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFor([&] { return Sounding(stream); }));
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STALLED; }, 20s));
    ASSERT_TRUE(WaitFor([&] { return engine::ReconnectCount(stream) >= 1; }, 20s));
    EXPECT_TRUE(WaitFor([&] { return Sounding(stream); }, 20s));
    EXPECT_TRUE(BASS_StreamFree(stream));
}

// A stream stopped while its server is away does not retry; freeing a stream in the middle of
// its backoff returns at once and leaves no thread behind.
TEST_F(LiveFaults, StopAndFreeEndTheRetries) {
    const int threadsBefore = ThreadCount();
    testsupport::LiveSource source(icecast, "/live.mp3");
    const StreamHandle stream = Open(source.url());
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFor([&] { return Sounding(stream); }));
    icecast.stop();
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STALLED; }, 20s));
    ASSERT_TRUE(BASS_ChannelStop(stream));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STALLED; }));
    std::this_thread::sleep_for(3s); // inside the backoff's pauses
    EXPECT_TRUE(BASS_StreamFree(stream));
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore + 1; }, 10s))
        << ThreadCount() << " threads, " << threadsBefore << " before";
}

// ---------------------------------------------------------------------------------------------
// The seam: the server's burst replays seconds already heard.

// A source whose pitch rises steadily (300 Hz + 45 Hz per second, about two FFT bins a
// second), so that the spectrum tells where in the stream the output is.
constexpr const char* RisingWave = "0.5*sin(2*PI*(300*t+22.5*t*t))";

TEST_F(LiveFaults, AfterADropTheBurstIsNotPlayedTwice) {
    testsupport::LiveSource source(icecast, "/rising.mp3", {.wave = RisingWave});
    std::this_thread::sleep_for(6s); // a full burst waits for new listeners
    const StreamHandle stream = Open(icecast.url("/rising.mp3"));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFrames(stream, 2 * 44100));
    ASSERT_GT(icecast.dropListeners("/rising.mp3"), 0);
    // Follow the pitch across the seam: a replayed burst would drop it by about 8 bins.
    int previous = PeakOf(stream);
    int lowest = previous;
    int worstFall = 0;
    const auto until = std::chrono::steady_clock::now() + 8s;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(100ms);
        if (BASS_ChannelIsActive(stream) != BASS_ACTIVE_PLAYING)
            continue;
        const int peak = PeakOf(stream);
        if (peak <= 0)
            continue;
        worstFall = std::max(worstFall, previous - peak);
        lowest = std::min(lowest, peak);
        previous = peak;
    }
    EXPECT_EQ(engine::ReconnectCount(stream), 1u);
    EXPECT_GT(engine::LastSeamRepeatFrames(stream), 44100u) << "no repeat found at the seam";
    EXPECT_LE(worstFall, 2) << "the pitch went back: audio was repeated";
    EXPECT_TRUE(BASS_StreamFree(stream));
}

// ---------------------------------------------------------------------------------------------
// Live pause and resume

TEST_F(LiveFaults, AShortPauseResumesWhereItPausedWithoutReconnecting) {
    testsupport::LiveSource source(icecast, "/live.mp3");
    const StreamHandle stream = Open(source.url());
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFor([&] { return Sounding(stream); }));
    ASSERT_TRUE(BASS_ChannelPause(stream));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    // Buffered audio: sound without a gap to refill.
    EXPECT_TRUE(WaitFrames(stream, 4410));
    EXPECT_TRUE(Sounding(stream));
    EXPECT_EQ(engine::ReconnectCount(stream), 0u);
    EXPECT_TRUE(BASS_StreamFree(stream));
}

// Paused long, with a new tone on the mount meanwhile: play gives the new tone, never the
// seconds buffered before the pause.
TEST_F(LiveFaults, ALongPauseResumesAtTheLiveEdgeNeverWithStaleAudio) {
    auto before = std::make_unique<testsupport::LiveSource>(icecast, "/live.mp3");
    const StreamHandle stream = Open(before->url());
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFor([&] { return Sounding(stream); }));
    ASSERT_TRUE(BASS_ChannelPause(stream));
    before.reset();
    ASSERT_TRUE(icecast.waitForMountGone("/live.mp3"));
    testsupport::LiveSourceOptions options;
    options.tone.frequency = kBin40Hz;
    testsupport::LiveSource after(icecast, "/live.mp3", options);
    std::this_thread::sleep_for(4s);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    const std::uint64_t resumedAt = engine::OutputFrames(stream);
    int oldTone = 0;
    int newTone = 0;
    const auto until = std::chrono::steady_clock::now() + 6s;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
        // Once the frozen picture from before the pause has left the FFT's 2048 frames.
        if (engine::OutputFrames(stream) < resumedAt + 2048 ||
            LeftLevel(BASS_ChannelGetLevel(stream)) < kHalfScale / 2)
            continue;
        const int peak = PeakOf(stream);
        oldTone += peak == 20;
        newTone += peak == 40;
    }
    EXPECT_EQ(oldTone, 0) << "stale audio from before the pause played";
    EXPECT_GT(newTone, 10);
    EXPECT_GE(engine::ReconnectCount(stream), 1u);
    EXPECT_TRUE(BASS_StreamFree(stream));
}

// ---------------------------------------------------------------------------------------------
// Playlist links

class Playlists : public SilentEngine {
  protected:
    testsupport::IcecastServer icecast;
    testsupport::FaultServer faults;
    // A refused port: nothing listens there.
    std::string deadUrl =
        "http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "/gone.mp3";
};

TEST_F(Playlists, EachKindPlaysItsFirstWorkingEntry) {
    testsupport::LiveSource source(icecast, "/live.mp3");
    const std::string live = source.url();
    struct Row {
        const char* path;
        std::string body;
        const char* contentType;
    } const rows[] = {
        {"/station.pls",
         "[playlist]\nNumberOfEntries=2\nFile1=" + deadUrl + "\nFile2=" + live +
             "\nTitle2=Live\nLength2=-1\nVersion=2\n",
         "audio/x-scpls"},
        {"/station.m3u",
         "#EXTM3U\n#EXTINF:-1,Gone\n" + deadUrl + "\n#EXTINF:-1,Live\n" + live + "\n",
         "audio/x-mpegurl"},
        {"/plain-type.pls", "[playlist]\r\nFile1=" + live + "\r\n", "text/plain"},
        {"/bare-list", live + "\n", "application/octet-stream"},
        {"/nested.m3u", faults.url("/station.pls") + "\n", "audio/mpegurl"},
    };
    for (const Row& row : rows)
        faults.addFile(row.path, row.body, row.contentType);
    for (const Row& row : rows) {
        const StreamHandle stream = Open(faults.url(row.path));
        ASSERT_NE(stream, 0u) << row.path;
        ASSERT_TRUE(BASS_ChannelPlay(stream, false));
        EXPECT_TRUE(WaitFor([&] { return Sounding(stream); })) << row.path;
        EXPECT_EQ(PeakOf(stream), 20) << row.path;
        EXPECT_TRUE(BASS_StreamFree(stream));
    }
}

TEST_F(Playlists, EntriesThatAreNotHttpOrAllDeadAreRefusedInTime) {
    testsupport::TempDir dir;
    const std::string secret = (dir.path() / "secret.mp3").string();
    testsupport::GenerateAudioFile(secret, testsupport::AudioFormat::Mp3, 2.0);
    struct Row {
        const char* path;
        std::string body;
        const char* contentType;
    } const rows[] = {
        {"/local.pls", "[playlist]\nFile1=file://" + secret + "\nFile2=" + secret + "\n",
         "audio/x-scpls"},
        {"/local.m3u", "file:" + secret + "\npipe:cat\n", "audio/x-mpegurl"},
        {"/dead.m3u", deadUrl + "\n" + deadUrl + "\n", "audio/x-mpegurl"},
        {"/empty.pls", "[playlist]\nNumberOfEntries=0\n", "audio/x-scpls"},
        {"/loop.m3u", faults.url("/loop.m3u") + "\n", "audio/x-mpegurl"},
    };
    for (const Row& row : rows)
        faults.addFile(row.path, row.body, row.contentType);
    for (const Row& row : rows) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Open(faults.url(row.path)), 0u) << row.path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << row.path;
    }
}

// HLS segments made with the ffmpeg command line, served over http.
class Hls : public Playlists {
  protected:
    void SetUp() override {
        Playlists::SetUp();
        const auto made = testsupport::RunToCompletion(
            {.argv = {"ffmpeg",
                      "-nostdin",
                      "-hide_banner",
                      "-loglevel",
                      "error",
                      "-f",
                      "lavfi",
                      "-i",
                      "aevalsrc=0.5*sin(2*PI*430.6640625*t):s=44100:c=stereo:d=8",
                      "-c:a",
                      "aac",
                      "-b:a",
                      "128k",
                      "-f",
                      "hls",
                      "-hls_time",
                      "2",
                      "-hls_playlist_type",
                      "vod",
                      "-hls_segment_filename",
                      (dir.path() / "seg%d.ts").string(),
                      (dir.path() / "index.m3u8").string()}},
            60s);
        ASSERT_TRUE(made.ok()) << made.stderrText;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().extension() == ".ts")
                faults.addFile("/hls/" + entry.path().filename().string(),
                               testsupport::ReadFile(entry.path()), "video/mp2t");
    }
    testsupport::TempDir dir;
};

TEST_F(Hls, AnHlsPlaylistPlaysThroughItsSegments) {
    const std::string index = testsupport::ReadFile(dir.path() / "index.m3u8");
    faults.addFile("/hls/index.m3u8", index, "application/vnd.apple.mpegurl");
    faults.addFile("/hls/as-text.m3u8", index, "text/plain");
    for (const char* path : {"/hls/index.m3u8", "/hls/as-text.m3u8"}) {
        const StreamHandle stream = Open(faults.url(path));
        ASSERT_NE(stream, 0u) << path;
        ASSERT_TRUE(BASS_ChannelPlay(stream, false));
        EXPECT_TRUE(WaitFor([&] { return Sounding(stream); })) << path;
        EXPECT_EQ(PeakOf(stream), 20) << path;
        // Past the first 2 s segment.
        EXPECT_TRUE(WaitFrames(stream, 3 * 44100)) << path;
        EXPECT_TRUE(Sounding(stream)) << path;
        // A playlist with an end is not live: a long pause resumes where it paused.
        ASSERT_TRUE(BASS_ChannelPause(stream));
        std::this_thread::sleep_for(3500ms);
        ASSERT_TRUE(BASS_ChannelPlay(stream, false));
        EXPECT_TRUE(WaitFrames(stream, 4410)) << path;
        EXPECT_TRUE(Sounding(stream)) << path;
        EXPECT_EQ(engine::ReconnectCount(stream), 0u) << path;
        EXPECT_TRUE(BASS_StreamFree(stream));
    }
}

TEST_F(Hls, SegmentsOnLocalProtocolsAreNeverOpened) {
    const std::string local = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                              "#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:2.0,\nfile://" +
                              (dir.path() / "seg0.ts").string() +
                              "\n#EXTINF:2.0,\nfile:" + (dir.path() / "seg1.ts").string() +
                              "\n#EXT-X-ENDLIST\n";
    faults.addFile("/hls/local.m3u8", local, "application/vnd.apple.mpegurl");
    const StreamHandle stream = Open(faults.url("/hls/local.m3u8"));
    if (stream != 0) {
        ASSERT_TRUE(BASS_ChannelPlay(stream, false));
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(LeftLevel(BASS_ChannelGetLevel(stream)), 0u) << "a local segment played";
        BASS_StreamFree(stream);
    }
}

// ---------------------------------------------------------------------------------------------
// https

// An https station: the openssl command line serving an MP3 file over TLS (as text/plain,
// so the content is probed too) with a certificate made for the test, for 127.0.0.1.
class HttpsStation {
  public:
    HttpsStation() {
        const auto made = testsupport::RunToCompletion(
            {.argv = {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                      (dir.path() / "key.pem").string(), "-out", cert().string(), "-days", "1",
                      "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}},
            60s);
        if (!made.ok())
            throw std::runtime_error("openssl req: " + made.stderrText);
        testsupport::GenerateAudioFile(dir.path() / "tone.mp3", testsupport::AudioFormat::Mp3,
                                       10.0);
        const std::uint16_t port = testsupport::FreeLoopbackPort();
        server.emplace(testsupport::ProcessOptions{
            .argv = {"openssl", "s_server", "-quiet", "-WWW", "-accept",
                     "127.0.0.1:" + std::to_string(port), "-cert", "cert.pem", "-key", "key.pem"},
            .cwd = dir.path().string()});
        url = "https://127.0.0.1:" + std::to_string(port) + "/tone.mp3";
    }
    std::filesystem::path cert() const { return dir.path() / "cert.pem"; }

    // Opens the station trusting its certificate, retrying while openssl starts; 0 if it never
    // opened. The trust is withdrawn again before it returns.
    StreamHandle openTrusted() const {
        engine::SetTrustedCertificates(cert().string());
        StreamHandle stream = 0;
        WaitFor([&] { return (stream = Open(url)) != 0; }, 20s);
        engine::SetTrustedCertificates("");
        return stream;
    }

    testsupport::TempDir dir;
    std::optional<testsupport::Process> server;
    std::string url;
};

// Trusting the station's certificate, it plays.
TEST_F(LiveFaults, AnHttpsStationPlays) {
    HttpsStation station;
    const StreamHandle stream = station.openTrusted();
    ASSERT_NE(stream, 0u) << station.server->stderrText();
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    EXPECT_TRUE(WaitFor([&] { return Sounding(stream); }));
    EXPECT_EQ(PeakOf(stream), 20);
    EXPECT_TRUE(BASS_StreamFree(stream));
}

// A server whose certificate no trusted authority vouches for could be anyone: refused.
TEST_F(LiveFaults, AnHttpsStationWithAnUntrustedCertificateIsRefused) {
    HttpsStation station;
    // The same station is reachable: trusted, it opens (so the refusal below is the check's).
    const StreamHandle trusted = station.openTrusted();
    ASSERT_NE(trusted, 0u) << station.server->stderrText();
    BASS_StreamFree(trusted);

    EXPECT_EQ(Open(station.url), 0u);
}

// ---------------------------------------------------------------------------------------------
// Chained Ogg and titles

// Songs of a few seconds, each its own Ogg Vorbis stream with its own title, one after the
// other in one HTTP PUT source, as a station's playout sends them.
TEST_F(LiveFaults, AChainedOggStreamPlaysOnAcrossSongChanges) {
    testsupport::TempDir dir;
    std::string chain;
    const double frequencies[] = {kBin20Hz, kBin40Hz, kBin20Hz, kBin40Hz, kBin20Hz, kBin40Hz};
    for (int song = 0; song < 6; ++song) {
        const auto path = dir.path() / ("song" + std::to_string(song) + ".ogg");
        testsupport::AudioTags tags;
        tags.title = "Song " + std::to_string(song);
        tags.artist = "Chain";
        testsupport::GenerateAudioFile(path, testsupport::AudioFormat::OggVorbis, 3.0,
                                       {.frequency = frequencies[song]}, tags);
        chain += testsupport::ReadFile(path);
    }
    testsupport::WriteFile(dir.path() / "chain.ogg", chain);
    // 3 s songs at real pace: bytes per second from the chain's own length.
    const std::size_t rate = chain.size() / 18 + 1;
    testsupport::Process source({.argv = {"curl", "-s", "-T", (dir.path() / "chain.ogg").string(),
                                          "-H", "Content-Type: application/ogg", "--limit-rate",
                                          std::to_string(rate), icecast.putUrl("/chain.ogg")}});
    ASSERT_TRUE(icecast.waitForMount("/chain.ogg"));
    const StreamHandle stream = Open(icecast.url("/chain.ogg"));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(
        WaitFor([&] { return LeftLevel(BASS_ChannelGetLevel(stream)) > kHalfScale * 0.8; }));
    // Across at least two song changes the level stays up and the tone follows the songs.
    int low = 0;
    int samples = 0;
    bool saw20 = false;
    bool saw40 = false;
    std::set<std::string> titles;
    const auto until = std::chrono::steady_clock::now() + 7s;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
        ++samples;
        low += LeftLevel(BASS_ChannelGetLevel(stream)) < kHalfScale / 2;
        const int peak = PeakOf(stream);
        saw20 |= peak == 20;
        saw40 |= peak == 40;
        if (const std::string title = engine::StreamTitle(stream); !title.empty())
            titles.insert(title);
    }
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(engine::ReconnectCount(stream), 0u);
    // A 20 ms window can straddle the cross-over of two songs' encoder edges.
    EXPECT_LE(low, samples / 50) << low << " of " << samples << " level readings were low";
    EXPECT_TRUE(saw20 && saw40);
    // Each song's own comments become the title in turn.
    EXPECT_GE(titles.size(), 2u);
    for (const std::string& title : titles)
        EXPECT_EQ(title.rfind("Chain - Song ", 0), 0u) << title;
    EXPECT_TRUE(BASS_StreamFree(stream));
}

struct TitleCase {
    const char* name;
    std::string bytes;
    const char* utf8;
};

const TitleCase kTitles[] = {
    {"utf8", "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE - \xD0\x97\xD0\xB2\xD0\xB5\xD0\xB7\xD0\xB4\xD0\xB0",
     "Кино - Звезда"},
    {"cp1251", "\xCA\xE8\xED\xEE - \xC7\xE2\xE5\xE7\xE4\xE0", "Кино - Звезда"},
    {"ascii", "Artist - Song (Remix)", "Artist - Song (Remix)"},
};

TEST(StreamTitles, IcyTitlesInUtf8AndWindows1251ComeOutAsUtf8) {
    testsupport::FaultServer faults;
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    for (const TitleCase& c : kTitles) {
        const StreamHandle stream = Open(faults.icyUrl(c.bytes, 8000));
        ASSERT_NE(stream, 0u) << c.name;
        ASSERT_TRUE(BASS_ChannelPlay(stream, false));
        EXPECT_TRUE(WaitFor([&] { return engine::StreamTitle(stream) == c.utf8; }))
            << c.name << ": " << engine::StreamTitle(stream);
        EXPECT_TRUE(BASS_StreamFree(stream));
        EXPECT_EQ(engine::StreamTitle(stream), "");
    }
    EXPECT_EQ(engine::StreamTitle(0), "");
    BASS_Free();
}

// Titles set on a live Icecast mount reach the engine, in either charset Icecast sends.
TEST(StreamTitles, IcecastTitleChangesArriveInBothCharsets) {
    for (const char* charset : {"UTF-8", "CP1251"}) {
        testsupport::IcecastServer icecast({.titleCharset = charset});
        testsupport::LiveSource source(icecast, "/live.mp3");
        ASSERT_TRUE(icecast.updateMetadata("/live.mp3", "Первая песня"));
        ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
        const StreamHandle stream = Open(source.url());
        ASSERT_NE(stream, 0u) << charset;
        ASSERT_TRUE(BASS_ChannelPlay(stream, false));
        EXPECT_TRUE(WaitFor([&] { return engine::StreamTitle(stream) == "Первая песня"; }, 15s))
            << charset << ": " << engine::StreamTitle(stream);
        ASSERT_TRUE(icecast.updateMetadata("/live.mp3", "Вторая — «ёлка»"));
        EXPECT_TRUE(WaitFor([&] { return engine::StreamTitle(stream) == "Вторая — «ёлка»"; }, 15s))
            << charset << ": " << engine::StreamTitle(stream);
        EXPECT_TRUE(BASS_StreamFree(stream));
        BASS_Free();
    }
}

} // namespace
} // namespace enginetest
