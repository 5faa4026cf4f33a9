/*
 * Pins down which stream URLs are accepted, which demuxer a content type selects and which
 * protocols the whitelist must leave out. The first two run from tables of input and expected
 * answer; the last searches the list itself.
 */
#include "UrlPolicy.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlPolicy, OnlyAbsoluteHttpAndHttpsUrlsWithAHost) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8000/stream", true},
        {"https://radio.example/live.mp3", true},
        {"HTTP://RADIO.EXAMPLE/", true},
        {"HtTpS://radio.example:443", true},
        {"http://", false},
        {"http:///etc/passwd", false},
        {"https://?x", false},
        {"file:///etc/passwd", false},
        {"FILE:/etc/passwd", false},
        {"/etc/passwd", false},
        {"pipe:0", false},
        {"concat:http://a/|http://b/", false},
        {"subfile,,start,0,end,0,,:http://a/", false},
        {"hls+http://radio.example/x.m3u8", false},
        {"tcp://127.0.0.1:80", false},
        {"data:audio/mpeg;base64,AAAA", false},
        {"ftp://radio.example/x.mp3", false},
        {" http://radio.example/", false},
        {"http://radio.example/\r\nX-Injected: 1", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::IsAllowedStreamUrl(c.url), c.allowed) << c.url;
}

TEST(UrlPolicy, DemuxerFromContentType) {
    struct Case {
        const char* type;
        const char* demuxer;
    };
    // Case and anything after the semicolon do not matter. A null demuxer means the type selects
    // none.
    const Case cases[] = {
        {"audio/mpeg", "mp3"},
        {"Audio/MPEG; charset=x", "mp3"},
        {"audio/aacp", "aac"},
        {"audio/aac", "aac"},
        {"application/ogg", "ogg"},
        {"audio/ogg", "ogg"},
        {"audio/flac", "flac"},
        {"text/html", nullptr},
        {"", nullptr},
        {"audio/x-scpls", nullptr},
        {"application/octet-stream", nullptr},
    };
    for (const Case& c : cases) {
        const char* got = engine::DemuxerForContentType(c.type);
        // EXPECT_STREQ compares the text, where EXPECT_EQ would compare pointers; null needs the
        // plain comparison.
        if (c.demuxer)
            EXPECT_STREQ(got, c.demuxer) << c.type;
        else
            EXPECT_EQ(got, nullptr) << c.type;
    }
}

TEST(UrlPolicy, WhitelistReachesNothingLocal) {
    const std::string list = engine::kUrlProtocolWhitelist;
    // Commas around both the list and the name make only whole entries match, so "file" would not
    // be found inside "subfile".
    for (const char* local : {"file", "pipe", "fd", "concat", "subfile", "data", "unix"})
        EXPECT_EQ(("," + list + ",").find("," + std::string(local) + ","), std::string::npos)
            << local;
}

} // namespace
