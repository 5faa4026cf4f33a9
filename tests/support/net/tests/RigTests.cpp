// Guards for the network test rig itself: each piece does what its header promises.
#include "AudioFile.h"
#include "HttpClient.h"
#include "IcecastServer.h"
#include "LiveSource.h"
#include "OggChain.h"
#include "Process.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace testsupport;

namespace {

// Returns ffprobe's key=value lines, such as codec_name=mp3. A failed run is not reported here;
// the expected keys are then missing and the caller's checks fail.
std::string Probe(const std::filesystem::path& file, const std::string& entries) {
    auto r = RunToCompletion({.argv = {"ffprobe", "-v", "error", "-show_entries", entries, "-of",
                                       "default=noprint_wrappers=1", file.string()}});
    return r.stdoutText;
}

} // namespace

TEST(Process, CapturesOutputAndExitCode) {
    auto r = RunToCompletion({.argv = {"sh", "-c", "echo out; echo err >&2; exit 3"}});
    ASSERT_TRUE(r.exitCode.has_value());
    EXPECT_EQ(*r.exitCode, 3);
    EXPECT_EQ(r.stdoutText, "out\n");
    EXPECT_EQ(r.stderrText, "err\n");
}

TEST(Process, EnvironmentAndWorkingDirectory) {
    TempDir dir;
    auto r = RunToCompletion({.argv = {"sh", "-c", "echo \"$RIG_VALUE\"; pwd"},
                              .env = {"RIG_VALUE=forty two"},
                              .cwd = dir.path().string()});
    // The temporary folder may lie behind a symbolic link. The shell's inherited PWD names another
    // directory, so pwd prints the resolved path, and canonical() gives the same form.
    EXPECT_EQ(r.stdoutText, "forty two\n" + std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(Process, WaitIsBoundedAndStopKills) {
    Process p({.argv = {"sleep", "30"}});
    EXPECT_TRUE(p.running());
    // An empty result must leave the child alive, since stop() has to be the one that ends it.
    // sleep does not handle SIGTERM, so the status is 143 and not the 137 of a SIGKILL.
    EXPECT_FALSE(p.wait(100ms).has_value());
    EXPECT_EQ(p.stop(), 128 + SIGTERM);
    EXPECT_FALSE(p.running());
}

TEST(Process, UnknownProgramThrows) {
    // This name has a slash, skips the PATH search and fails at execve in the child; the next one
    // fails in the parent before any fork. Both must surface as the same exception type.
    EXPECT_THROW(Process({.argv = {"/nonexistent/program"}}), std::runtime_error);
    EXPECT_THROW(Process({.argv = {"no-such-program-anywhere"}}), std::runtime_error);
}

TEST(Process, StdinPipe) {
    Process p({.argv = {"cat"}, .stdinPipe = true});
    ASSERT_TRUE(p.writeStdin("через пайп"));
    // cat ends at end of file, so without this the wait below would use up its 10 s. wait() also
    // joins the reader, which makes the output complete for the comparison.
    p.closeStdin();
    EXPECT_EQ(p.wait(10s), 0);
    EXPECT_EQ(p.stdoutText(), "через пайп");
}

// codec is the name ffprobe prints, so AacAdts and M4a share "aac" although their containers
// differ.
struct FileCase {
    AudioFormat format;
    const char* codec;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; otherwise
// it would show the raw bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.codec;
}

class GeneratedFile : public testing::TestWithParam<FileCase> {};

TEST_P(GeneratedFile, DecodesAsItsCodecWithTheRequestedLength) {
    TempDir dir;
    auto path = dir.file("tone" + ExtensionOf(GetParam().format));
    GenerateAudioFile(path, GetParam().format, 2.0);
    std::string info = Probe(path, "stream=codec_name,channels:format=duration");
    EXPECT_NE(info.find(std::string("codec_name=") + GetParam().codec), std::string::npos) << info;
    EXPECT_NE(info.find("channels=2"), std::string::npos) << info;
    auto at = info.find("duration=");
    ASSERT_NE(at, std::string::npos) << info;
    // Skips the 9 characters of "duration="; stod then stops at the line end. The tolerance of 0.1
    // s leaves room for lossy codecs, which store whole frames and may pad the ends.
    EXPECT_NEAR(std::stod(info.substr(at + 9)), 2.0, 0.1) << info;
}

// Test names must be unique and two cases share a codec name, so the index is appended: aac3 and
// aac4.
INSTANTIATE_TEST_SUITE_P(
    Formats, GeneratedFile,
    testing::Values(FileCase{AudioFormat::Mp3, "mp3"}, FileCase{AudioFormat::OggVorbis, "vorbis"},
                    FileCase{AudioFormat::OggOpus, "opus"}, FileCase{AudioFormat::AacAdts, "aac"},
                    FileCase{AudioFormat::M4a, "aac"}, FileCase{AudioFormat::Flac, "flac"},
                    FileCase{AudioFormat::Wav, "pcm_s16le"}),
    [](const auto& info) { return std::string(info.param.codec) + std::to_string(info.index); });

TEST(GeneratedFile, Mp3WithId3v1Only) {
    TempDir dir;
    auto path = dir.file("tagged.mp3");
    GenerateAudioFile(path, AudioFormat::Mp3, 1.0, kBin20Frequency, 0.5,
                      {.title = "Song", .artist = "Artist", .year = "1999"});
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 128u);
    // An ID3v2 tag would stand at the front of the file and start with these letters.
    EXPECT_NE(bytes.substr(0, 3), "ID3");
    // ID3v1 is a fixed block in the last 128 bytes: the marker at 0, the title at 3, the artist at
    // 33 and the year at 93.
    std::string tag = bytes.substr(bytes.size() - 128);
    EXPECT_EQ(tag.substr(0, 3), "TAG");
    EXPECT_EQ(tag.substr(3, 4), "Song");
    EXPECT_EQ(tag.substr(33, 6), "Artist");
    EXPECT_EQ(tag.substr(93, 4), "1999");
}

TEST(GeneratedFile, ToneHasItsFrequencyAndPerChannelAmplitudes) {
    TempDir dir;
    auto path = dir.file("tone.wav");
    GenerateAudioFile(path, AudioFormat::Wav, 1.0, Tone{.amplitude = 0.5, .rightAmplitude = 0.1});
    std::string wav = ReadFile(path);
    auto data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    // A chunk starts with a 4-byte id and a 4-byte size, so the samples begin 8 bytes after
    // "data". A frame has two 16-bit samples, 4 bytes, and one second at 44100 Hz makes 176400
    // bytes. The exact frame count also shows that no other chunk follows.
    const std::size_t first = data + 8;
    const std::size_t frames = (wav.size() - first) / 4;
    ASSERT_EQ(frames, 44100u);
    int peak[2] = {0, 0};
    int crossings = 0;
    int previous = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        for (int ch = 0; ch < 2; ++ch) {
            std::size_t at = first + f * 4 + static_cast<std::size_t>(ch) * 2;
            // Samples are little-endian. Going through unsigned char prevents sign extension of
            // the single bytes: 00 C0 becomes 0xC000, which is -16384 as a 16-bit value.
            int v = static_cast<std::int16_t>(static_cast<unsigned char>(wav[at]) |
                                              (static_cast<unsigned char>(wav[at + 1]) << 8));
            peak[ch] = std::max(peak[ch], std::abs(v));
            if (ch == 0) {
                crossings += (previous < 0) != (v < 0) ? 1 : 0;
                previous = v;
            }
        }
    }
    // Full scale is 32768, so an amplitude of 0.5 peaks near 16384. Different values per channel
    // would reveal swapped or mixed channels.
    EXPECT_NEAR(peak[0] / 32768.0, 0.5, 0.01);
    EXPECT_NEAR(peak[1] / 32768.0, 0.1, 0.01);
    EXPECT_NEAR(crossings / 2.0, kBin20Frequency, 2.0); // two sign changes per period
}

TEST(Icecast, ServesALiveMountOfEachFormat) {
    struct Case {
        AudioFormat format;
        const char* mount;
        const char* signature; // bytes a listener must find in what it gets first
    };
    // The Ogg signatures belong to codec headers from the start of a stream, so finding them shows
    // that a listener who joins later still receives those headers. The Vorbis mount is given
    // without a leading slash, which must work as well.
    const Case cases[] = {
        {AudioFormat::Mp3, "/live.mp3", "\xFF\xFB"},
        {AudioFormat::OggVorbis, "live.ogg", "\x01vorbis"},
        {AudioFormat::OggOpus, "/live.opus", "OpusHead"},
        {AudioFormat::AacAdts, "/live.aac", "\xFF\xF1"},
    };
    IcecastServer icecast;
    // Holding the sources together keeps the four mounts live on one server at the same time.
    std::vector<std::unique_ptr<LiveSource>> sources;
    for (const auto& c : cases) {
        sources.push_back(
            std::make_unique<LiveSource>(icecast, c.mount, LiveSourceOptions{.format = c.format}));
    }
    EXPECT_FALSE(icecast.isMountListed("/other.mp3"));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(cases[i].mount);
        EXPECT_TRUE(icecast.isMountListed(cases[i].mount));
        auto r = HttpGet(sources[i]->url(), 4096, 15s);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.header("Content-Type"), ContentTypeOf(cases[i].format));
        // A live stream has no end of its own, so the read stops at the requested 4096 bytes.
        EXPECT_EQ(r.body.size(), 4096u);
        EXPECT_NE(r.body.find(cases[i].signature), std::string::npos);
    }
}

TEST(Icecast, RestartKeepsThePortAndSourcesComeBack) {
    IcecastServer icecast;
    LiveSource source(icecast, "/live.mp3");
    const auto port = icecast.port();
    icecast.restart();
    EXPECT_EQ(icecast.port(), port);
    // The restarted server has no mounts until a source connects again. Since the port is the
    // same, source.url() still leads to it.
    EXPECT_FALSE(icecast.isMountListed("/live.mp3"));
    source.restart();
    EXPECT_TRUE(icecast.isMountListed("/live.mp3"));
    EXPECT_EQ(HttpGet(source.url(), 4096, 15s).status, 200);
}

// A check of the listing must not pass because nobody answered it.
TEST(Icecast, AStoppedServersListingIsAnErrorNotAnEmptyList) {
    IcecastServer icecast;
    icecast.stop();
    EXPECT_THROW(icecast.isMountListed("/live.mp3"), std::runtime_error);
    EXPECT_THROW(icecast.listenerCount("/live.mp3"), std::runtime_error);
}

TEST(Icecast, DroppedListenerSeesTheEndWhileTheSourceGoesOn) {
    IcecastServer icecast;
    LiveSource source(icecast, "/live.mp3");
    std::optional<HttpResponse> listened;
    // Atomic because the listener thread writes it while the test polls it. listened needs no such
    // protection, as it is read only after join().
    std::atomic<std::size_t> received{0};
    std::thread listener([&] {
        HttpRequestOptions req;
        // 16 MiB is far more than arrives before the drop, so the request ends through the
        // server's close and not through this limit.
        req.maxBodyBytes = 1 << 24;
        req.timeout = 30s;
        req.onBody = [&](std::size_t n) { received = n; };
        listened = HttpRequest(source.url(), req);
    });
    // Icecast answers a listener dropped before its headers went out with a 404.
    EXPECT_TRUE(WaitUntil([&] { return received > 0; }, 15s));
    // The checks before join() are EXPECT because a fatal one would return from the test and
    // destroy a joinable thread, which terminates the program.
    EXPECT_EQ(icecast.dropListeners("/live.mp3"), 1);
    listener.join();
    ASSERT_TRUE(listened.has_value());
    EXPECT_EQ(listened->status, 200) << listened->statusLine << " " << listened->body.size();
    EXPECT_FALSE(listened->timedOut); // the server closed the connection
    EXPECT_TRUE(icecast.isMountListed("/live.mp3"));
    EXPECT_EQ(HttpGet(source.url(), 4096, 15s).status, 200);
}

TEST(Icecast, FrozenServerAcceptsButNeverAnswers) {
    IcecastServer icecast;
    const std::string status = icecast.url("/status-json.xsl");
    icecast.freeze();
    // The three results belong together: a refused connection would leave connected false, and a
    // server that closed the connection would leave timedOut false.
    auto frozen = HttpGet(status, 4096, 1s);
    EXPECT_TRUE(frozen.connected); // the kernel still completes the handshake
    EXPECT_TRUE(frozen.timedOut);
    EXPECT_EQ(frozen.status, 0);
    icecast.unfreeze();
    EXPECT_EQ(HttpGet(status, 4096, 10s).status, 200);
}

// "Песня" in Windows-1251.
const std::string kSongCp1251 = "\xCF\xE5\xF1\xED\xFF";

// sent holds bytes in sentCharset, and heard holds the bytes a listener must get in mountCharset.
struct TitleCase {
    const char* name;
    const char* mountCharset;
    std::string sent;
    const char* sentCharset;
    std::string heard;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

class IcyTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(IcyTitle, ReachesAListenerInTheMountCharset) {
    const TitleCase& c = GetParam();
    IcecastServer icecast({.titleCharset = c.mountCharset});
    LiveSource source(icecast, "/live.mp3");
    ASSERT_TRUE(icecast.updateMetadataRaw("/live.mp3", c.sent, c.sentCharset));
    HttpRequestOptions req;
    req.headers = {{"Icy-MetaData", "1"}};
    // 24576 bytes cover 16000 of audio, the length byte and the longest possible block of 255 * 16
    // = 4080, together 20081.
    req.maxBodyBytes = 24 * 1024; // past the first metadata block (icy-metaint 16000)
    req.timeout = 20s;
    auto r = HttpRequest(source.url(), req);
    EXPECT_TRUE(r.header("icy-metaint").has_value());
    // Used only for the failure message, which then shows up to 60 bytes of whatever title did
    // arrive.
    auto at = r.body.find("StreamTitle=");
    EXPECT_NE(r.body.find("StreamTitle='" + c.heard + "';"), std::string::npos)
        << (at == std::string::npos ? std::string("no title") : r.body.substr(at, 60));
}

// The first case passes UTF-8 through unchanged; the other two convert the same word in opposite
// directions.
INSTANTIATE_TEST_SUITE_P(
    Charsets, IcyTitle,
    testing::Values(TitleCase{"Utf8", "UTF-8", "Песня – Song", "UTF-8", "Песня – Song"},
                    TitleCase{"Utf8FromCp1251", "UTF-8", kSongCp1251, "CP1251", "Песня"},
                    TitleCase{"Cp1251", "CP1251", "Песня", "UTF-8", kSongCp1251}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OggChain, FileHasOneLinkPerSongWithItsTitle) {
    TempDir dir;
    auto bytes = GenerateChainedOgg(dir.file("chain.ogg"), {{"Первая", 1.0}, {"Second", 2.0}});
    auto links = OggLinks(bytes);
    ASSERT_EQ(links.size(), 2u);
    // The serial number tells the pages of one link from those of the next.
    EXPECT_NE(links[0].serial, links[1].serial);
    EXPECT_NEAR(links[0].seconds, 1.0, 0.05);
    // The second link must start exactly where the first ends, near 1.0 s, so the tolerance covers
    // rounding only.
    EXPECT_NEAR(links[1].startSeconds, links[0].seconds, 1e-9);
    EXPECT_NEAR(links[1].seconds, 2.0, 0.05);
    EXPECT_NE(bytes.find("title=Первая"), std::string::npos);
    // Searching from the second link's offset shows that the title lies there and not in the first
    // link.
    EXPECT_NE(bytes.find("title=Second", links[1].offset), std::string::npos);
}

TEST(OggChain, PutSourceFeedsAMountThatChangesSongs) {
    IcecastServer icecast;
    TempDir dir;
    auto bytes = GenerateChainedOgg(dir.file("chain.ogg"), {{"One", 2.0}, {"Two", 2.0}});
    OggPutSource source(icecast, "/chain.ogg", bytes);
    EXPECT_TRUE(icecast.isMountListed("/chain.ogg"));
    // The listener joins during "One" and stays past the change to "Two".
    auto r = HttpGet(source.url(), 1 << 20, 4s);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "application/ogg");
    EXPECT_EQ(r.body.substr(0, 4), "OggS");
    EXPECT_NE(r.body.find("title=Two"), std::string::npos);
    source.stop();
    // The server drops the mount in its own time after the source stops, so the test waits instead
    // of asking once.
    EXPECT_TRUE(icecast.waitForMountGone("/chain.ogg"));
}
