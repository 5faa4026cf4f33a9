// The fault server answers each path as its header advertises.
#include "AudioFile.h"
#include "FaultServer.h"
#include "HttpClient.h"

#include <gtest/gtest.h>

#include <memory>

using namespace testsupport;

// The tests share one server, started before the first and destroyed after the last, so its
// request log and per-URL fault counts carry over between them.
class Faults : public testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = std::make_unique<FaultServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    static std::unique_ptr<FaultServer> server_;
};
std::unique_ptr<FaultServer> Faults::server_;

TEST_F(Faults, NotFoundAndErrorStatuses) {
    EXPECT_EQ(HttpGet(server_->url("/404"), 4096, 5s).status, 404);
    EXPECT_EQ(HttpGet(server_->url("/no-such-path"), 4096, 5s).status, 404);
    auto r = HttpGet(server_->url("/status?code=503"), 4096, 5s);
    // Comparing the whole line checks the protocol version and the reason phrase along with the
    // number.
    EXPECT_EQ(r.statusLine, "HTTP/1.0 503 Service Unavailable");
    EXPECT_EQ(HttpGet(server_->url("/html"), 4096, 5s).header("Content-Type"), "text/html");
}

TEST_F(Faults, RedirectsCarryTheirLocation) {
    // The target has its own "?", "=" and "&", which must come back unchanged after travelling
    // inside another URL. Nothing needs to listen there, because HttpGet returns the redirect
    // itself instead of following it.
    const std::string target = "http://127.0.0.1:1/live.mp3?a=1&b=2";
    auto r = HttpGet(server_->redirectUrl(target), 4096, 5s);
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.header("Location"), target);
    EXPECT_EQ(HttpGet(server_->redirectUrl(target, 307), 4096, 5s).status, 307);
    auto loop = HttpGet(server_->url("/redirect-loop"), 4096, 5s);
    EXPECT_EQ(loop.header("Location"), server_->url("/redirect-loop"));
}

TEST_F(Faults, DropSendsExactlyNBytesOfMp3ThenCloses) {
    // The limits of 1 MiB and 20 s leave room for far more than 5000 bytes, so surplus data would
    // fail the exact comparison, and a false timedOut shows that the server ended the connection.
    auto r = HttpGet(server_->dropUrl(5000), 1 << 20, 20s);
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.body, server_->mp3().substr(0, 5000));
    EXPECT_TRUE(HasMp3FrameSync(r.body));
}

// The cases differ in how far the answer gets. /stall sends headers but no body;
// /stall-before-headers accepts the connection and sends no status, which leaves 0; /close also
// leaves 0 but ends at once, so only timedOut separates it from the second.
TEST_F(Faults, StallsKeepTheConnectionSilent) {
    auto afterHeaders = HttpGet(server_->url("/stall"), 1024, 1500ms);
    EXPECT_TRUE(afterHeaders.headersDone);
    EXPECT_EQ(afterHeaders.header("Content-Type"), "audio/mpeg");
    EXPECT_TRUE(afterHeaders.timedOut);
    EXPECT_TRUE(afterHeaders.body.empty());

    auto beforeHeaders = HttpGet(server_->url("/stall-before-headers"), 1024, 1500ms);
    EXPECT_TRUE(beforeHeaders.connected);
    EXPECT_TRUE(beforeHeaders.timedOut);
    EXPECT_EQ(beforeHeaders.status, 0);

    auto closed = HttpGet(server_->url("/close"), 1024, 5s);
    EXPECT_TRUE(closed.connected);
    EXPECT_FALSE(closed.timedOut);
    EXPECT_EQ(closed.status, 0);
}

TEST_F(Faults, GarbageAndTrickleAreSlowAudioStreams) {
    auto garbage = HttpGet(server_->url("/garbage"), 8192, 10s);
    EXPECT_EQ(garbage.header("Content-Type"), "audio/mpeg");
    EXPECT_EQ(garbage.body.size(), 8192u);
    // The first 64 bytes must not occur anywhere in the server's MP3, which shows that this body
    // is not just that audio again.
    EXPECT_EQ(server_->mp3().find(garbage.body.substr(0, 64)), std::string::npos);

    // 200 B/s: two seconds can never bring more than a few hundred bytes.
    auto trickle = HttpGet(server_->url("/trickle"), 1 << 20, 2s);
    EXPECT_EQ(trickle.header("Content-Type"), "audio/mpeg");
    EXPECT_TRUE(trickle.timedOut);
    EXPECT_LT(trickle.body.size(), 1000u);
    // How much arrives depends on timing, so the expected prefix is cut to the length received.
    EXPECT_EQ(trickle.body, server_->mp3().substr(0, trickle.body.size()));
}

TEST_F(Faults, IcyAnswerWithTitlesInTheStream) {
    const std::string title = "\xCF\xE5\xF1\xED\xFF"; // Windows-1251 bytes, passed through as is
    HttpRequestOptions req;
    req.headers = {{"Icy-MetaData", "1"}, {"User-Agent", "RigTest/1.0"}};
    req.maxBodyBytes = 3000;
    req.timeout = 10s;
    auto r = HttpRequest(server_->icyUrl(title, 1000), req);
    EXPECT_EQ(r.statusLine, "ICY 200 OK");
    EXPECT_EQ(r.header("icy-metaint"), "1000");
    EXPECT_TRUE(r.header("icy-name").has_value());
    // Guards the index 1000 and the substr from 1001 below, which need a body that reaches past
    // the length byte.
    ASSERT_GT(r.body.size(), 1001u);
    // After 1000 audio bytes: a length byte (16-byte units), then the padded block.
    EXPECT_EQ(r.body.substr(0, 1000), server_->mp3().substr(0, 1000));
    std::string block = "StreamTitle='" + title + "';";
    // The title has 5 bytes, so the block is 13 + 5 + 2 = 20 bytes long. (20 + 15) / 16 gives 2
    // units, that is 32 bytes on the wire with 12 of padding.
    EXPECT_EQ(static_cast<unsigned char>(r.body[1000]), (block.size() + 15) / 16);
    EXPECT_EQ(r.body.substr(1001, block.size()), block);

    auto seen = server_->requests();
    ASSERT_FALSE(seen.empty());
    // The tests send their requests one after another, so the last entry is the request made
    // above. The lower-case lookup also checks that header names match regardless of case.
    EXPECT_EQ(seen.back().path, "/icy");
    EXPECT_EQ(seen.back().header("user-agent"), "RigTest/1.0");

    // A client that did not send Icy-MetaData must not be given an interval, since it would take
    // the title blocks for audio.
    auto plain = HttpGet(server_->url("/icy"), 100, 10s);
    EXPECT_EQ(plain.statusLine, "ICY 200 OK");
    EXPECT_FALSE(plain.header("icy-metaint").has_value());
}

TEST_F(Faults, ServesGivenFiles) {
    const std::string pls = "[playlist]\nFile1=http://127.0.0.1:1/a\nNumberOfEntries=1\n";
    std::string url = server_->addFile("/list.pls", pls, "audio/x-scpls");
    auto r = HttpGet(url, 1 << 20, 5s);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "audio/x-scpls");
    EXPECT_EQ(r.body, pls);
    EXPECT_FALSE(r.timedOut);
}

TEST_F(Faults, ServesAnHlsPlaylistWithItsSegments) {
    std::string url = server_->addHls("/hls/live.m3u8", 4.0);
    auto playlist = HttpGet(url, 1 << 20, 5s);
    EXPECT_EQ(playlist.header("Content-Type"), "application/vnd.apple.mpegurl");
    EXPECT_EQ(playlist.body.substr(0, 7), "#EXTM3U");
    EXPECT_NE(playlist.body.find("#EXT-X-ENDLIST"), std::string::npos);
    // The segment is requested by a fixed name beside the playlist, not by one read from the
    // playlist's text.
    auto segment = HttpGet(server_->url("/hls/segment000.ts"), 1 << 20, 5s);
    EXPECT_EQ(segment.status, 200);
    ASSERT_FALSE(segment.body.empty());
    EXPECT_EQ(segment.body[0], 0x47); // MPEG-TS sync byte
}

TEST_F(Faults, StallAfterAudioAndFaultsThatHealAfterKTimes) {
    auto stalled = HttpGet(server_->url("/stall?after=3000"), 1 << 20, 1500ms);
    EXPECT_TRUE(stalled.timedOut);
    EXPECT_EQ(stalled.body, server_->mp3().substr(0, 3000));

    // A distinct query per test run keeps the per-URL count fresh.
    const std::string flaky = server_->url("/drop?after=2000&times=2&id=heal");
    EXPECT_EQ(HttpGet(flaky, 1 << 20, 10s).body.size(), 2000u);
    EXPECT_EQ(HttpGet(flaky, 1 << 20, 10s).body.size(), 2000u);
    auto healed = HttpGet(flaky, 50000, 20s);
    EXPECT_EQ(healed.status, 200);
    EXPECT_EQ(healed.body.size(), 50000u);
    EXPECT_EQ(healed.body, server_->mp3().substr(0, 50000));
}
