/*
 * Checks how playlist text is recognised, turned into a list of stream URLs, and how a single
 * reference is resolved against the playlist's own address. The kind that detection yields is the
 * same value that entry extraction takes, but each step is tested on its own with fixed input.
 * Most checks run over tables, where a row holds the input and the exact result.
 */
#include "PlaylistFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::PlaylistKind;

// The head is a std::string because binary rows contain NUL bytes; those pass their length
// explicitly, or the text would end at the first NUL.
struct DetectCase {
    const char* name;
    const char* contentType;
    std::string head;
    PlaylistKind kind;
};

// Neither input decides alone. An audio/mpeg type overrides a [playlist] header, yet a playlist
// type with an empty head gives None. The #EXT-X- tags make a list Hls even under text/plain,
// while #EXTM3U with only #EXTINF stays M3u. Links followed by control bytes are not a link list.
const DetectCase kDetectCases[] = {
    {"pls by type", "audio/x-scpls", "[playlist]\nFile1=http://a/\n", PlaylistKind::Pls},
    {"pls by content, text/plain", "text/plain", "[Playlist]\r\nNumberOfEntries=1\r\n",
     PlaylistKind::Pls},
    {"pls with bom", "application/octet-stream", "\xEF\xBB\xBF[playlist]\nFile1=http://a/",
     PlaylistKind::Pls},
    {"m3u by type", "audio/x-mpegurl", "http://a/stream\n", PlaylistKind::M3u},
    {"extended m3u", "text/plain", "#EXTM3U\n#EXTINF:-1,Radio\nhttp://a/s\n", PlaylistKind::M3u},
    {"bare link list", "", "http://a/one\r\nhttps://b/two\r\n", PlaylistKind::M3u},
    {"hls media playlist", "application/vnd.apple.mpegurl",
     "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nseg0.ts\n",
     PlaylistKind::Hls},
    {"hls master playlist", "audio/mpegurl",
     "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000\nlow/index.m3u8\n", PlaylistKind::Hls},
    {"hls without a telling type", "text/plain", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n",
     PlaylistKind::Hls},
    {"audio type wins over content", "audio/mpeg", "[playlist]\n", PlaylistKind::None},
    {"mp3 bytes", "", std::string("\xFF\xFB\x90\x64\x00\x00", 6), PlaylistKind::None},
    {"ogg bytes", "application/octet-stream", std::string("OggS\0\x02", 6), PlaylistKind::None},
    {"html page", "text/html", "<html><body>http://a/</body></html>", PlaylistKind::None},
    {"link list with binary", "", std::string("http://a/\n\x01\x02", 12), PlaylistKind::None},
    {"empty", "audio/x-mpegurl", "", PlaylistKind::None},
};

TEST(DetectPlaylist, ByContentTypeOrFirstBytes) {
    // EXPECT lets the remaining rows run after a mismatch, and the row name tells which one
    // failed.
    for (const DetectCase& c : kDetectCases)
        EXPECT_EQ(engine::DetectPlaylist(c.contentType, c.head), c.kind) << c.name;
}

struct EntriesCase {
    const char* name;
    PlaylistKind kind;
    const char* text;
    std::vector<std::string> entries;
};

// Pls entries follow their number, not their line: File2 stands before File1 in the first row but
// comes out second. Schemes other than http and https are dropped, and so is a drive path, while
// /etc/passwd becomes a path on the playlist's host and never a local file.
const EntriesCase kEntriesCases[] = {
    {"pls in number order",
     PlaylistKind::Pls,
     "[playlist]\nNumberOfEntries=2\nFile2=http://b/2\nTitle1=One\nFile1=http://a/1\nVersion=2\n",
     {"http://a/1", "http://b/2"}},
    {"pls blanks and case",
     PlaylistKind::Pls,
     "[playlist]\r\nfile1 = https://a/x \r\n",
     {"https://a/x"}},
    {"pls local and odd protocols dropped",
     PlaylistKind::Pls,
     "[playlist]\nFile1=file:///etc/passwd\nFile2=pipe:cat\nFile3=rtmp://a/\nFile4=http://ok/\n",
     {"http://ok/"}},
    {"m3u comments skipped",
     PlaylistKind::M3u,
     "#EXTM3U\n#EXTINF:-1,Radio\nhttp://a/s\n\n#EXTINF:-1,Two\nhttp://b/s\n",
     {"http://a/s", "http://b/s"}},
    {"m3u relative entries",
     PlaylistKind::M3u,
     "live.mp3\n/root.ogg\n//other:8000/x\n",
     {"http://host:8000/dir/live.mp3", "http://host:8000/root.ogg", "http://other:8000/x"}},
    {"m3u absolute paths are not files",
     PlaylistKind::M3u,
     "/etc/passwd\nC:\\music\\a.mp3\n",
     {"http://host:8000/etc/passwd"}},
    {"m3u local protocols dropped",
     PlaylistKind::M3u,
     "file:/etc/passwd\nconcat:a|b\ndata:,x\nhttp://ok/\n",
     {"http://ok/"}},
    {"none gives nothing", PlaylistKind::None, "http://a/\n", {}},
};

// All rows share one base URL. Relative entries resolve against its /dir/ folder, and its file
// name and query do not appear in the results.
TEST(PlaylistEntries, InOrderResolvedAndRestrictedToHttp) {
    for (const EntriesCase& c : kEntriesCases)
        EXPECT_EQ(engine::PlaylistEntries(c.kind, c.text, "http://host:8000/dir/list.m3u?x=1"),
                  c.entries)
            << c.name;
}

TEST(PlaylistEntries, KeepsAtMostAFewEntries) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "http://a/" + std::to_string(i) + "\n";
    const auto entries = engine::PlaylistEntries(PlaylistKind::M3u, text, "http://h/");
    // ASSERT ends the test here on a wrong size, so front() is not called on an empty vector.
    ASSERT_EQ(entries.size(), engine::kMaxPlaylistEntries);
    EXPECT_EQ(entries.front(), "http://a/0");
}

// The folder is cut from the path alone: the slash inside ?q=/x must not count, so c resolves to
// /a/c. A base without a path gains a slash, // keeps only the scheme, and an absolute reference
// comes back unchanged, capitals included.
TEST(ResolveUrl, PlaylistReferenceForms) {
    struct {
        const char* base;
        const char* reference;
        const char* resolved;
    } const cases[] = {
        {"http://h/a/b.pls", "c.mp3", "http://h/a/c.mp3"},
        {"http://h", "c.mp3", "http://h/c.mp3"},
        {"https://h:1/a/b?q=/x", "c", "https://h:1/a/c"},
        {"https://h/a/", "/c", "https://h/c"},
        {"https://h/a/", "//g/c", "https://g/c"},
        {"http://h/a", "HTTPS://G/c", "HTTPS://G/c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::ResolveUrl(c.base, c.reference), c.resolved) << c.reference;
}

} // namespace
