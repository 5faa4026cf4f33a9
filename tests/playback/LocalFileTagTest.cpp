// The status-line text read from real files on disk, one row per kind of file.

#include "FileReader.h"
#include "LocalFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace playback;

using namespace std::string_literals;

// 128 bytes in the ID3v1 layout. The fields not read (title, album, comment) hold letters, so a
// field cut wider than its width shows them.
std::string TagBlock(const std::string& artist, const std::string& year) {
    // The sizes add up as 3 + 30 + 30 + 30 + 4 + 31 = 128, which puts the artist at offset 33 and
    // the year at 3 + 90 = 93. Both start as zeros, so a shorter value is followed by zeros.
    std::string block = "TAG" + std::string(30, 'T') + std::string(30, '\0') +
                        std::string(30, 'L') + std::string(4, '\0') + std::string(31, 'C');
    // Replacing as many bytes as are put in keeps the block at 128. The artist may have at most 30
    // bytes and the year 4; a longer one would run into the letters of the next field.
    block.replace(33, artist.size(), artist);
    block.replace(93, year.size(), year);
    return block;
}

// How the row's file comes to be. The row's content is used for Bytes, Unreadable and Sparse; the
// other kinds leave it empty.
enum class Kind { Bytes, FfmpegMp3, Missing, Directory, Fifo, Unreadable, Sparse };

struct Row {
    const char* name;
    Kind kind;
    const char* fileName;
    // A std::string and not a C string, since tags hold zero bytes in the middle and the length
    // has to survive them.
    std::string content;
    const char* expectedLine;
};

// The last 128 bytes start 11 bytes before the "22:30" line. Offset 33 is then byte 22 of that
// line, where "g road" begins, and offset 93 is byte 24 of the last line, "til ", trimmed to
// "til". Changing a word in the last two lines moves both fields.
const std::string kText = "Radio log, evening shift.\n"
                          "22:00 news; 22:05 weather for the coast, winds light and variable.\n"
                          "22:10 the request hour begins with three songs from listeners.\n"
                          "22:30 traffic: the ring road is clear in both directions.\n"
                          "23:00 night programme until six, no interruptions planned.\n";

// A line is the artist, five spaces, the file name, four spaces and the year; an empty field
// leaves its spaces standing. In EightyBytes, 33 + 18 + 12 + 17 = 80 bytes are fewer than a block,
// so offsets count from the start of the file: the artist is bytes 33 to 62, and the year, at 93,
// lies past the end and stays empty. None of these results depends on the "TAG" mark, as that row
// and TextFile show.
const Row kRows[] = {
    {"RealMp3", Kind::FfmpegMp3, "tone.mp3", "", "Some Band     tone.mp3    1999"},
    {"EightyBytes", Kind::Bytes, "eighty.bin",
     std::string(33, 'h') + "Eighty Byte Artist" + std::string(12, ' ') + std::string(17, 'z'),
     "Eighty Byte Artist     eighty.bin    "},
    {"Empty", Kind::Bytes, "empty.bin", "", "     empty.bin    "},
    {"TextFile", Kind::Bytes, "notes.txt", kText,
     "g road is clear in both direct     notes.txt    til"},
    {"Exactly128", Kind::Bytes, "exact.mp3", TagBlock("Exact", "1234"),
     "Exact     exact.mp3    1234"},
    {"OneByteBeforeTheBlock", Kind::Bytes, "onemore.mp3", "\xff" + TagBlock("Last", "2020"),
     "Last     onemore.mp3    2020"},
    {"ArtistOfFullWidth", Kind::Bytes, "full.mp3",
     std::string(500, '\x55') + TagBlock("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "2024"),
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123     full.mp3    2024"},
    {"SpacesTrimmedAtBothEnds", Kind::Bytes, "band.mp3",
     std::string(300, '\x11') + TagBlock("  Band" + std::string(24, ' '), " 99 "),
     "Band     band.mp3    99"},
    {"SpacesAndZeros", Kind::Bytes, "blank.mp3", TagBlock("   \0\0  \0 "s, "  \0 "s),
     "     blank.mp3    "},
    {"ZeroEndsTheField", Kind::Bytes, "cut.mp3",
     TagBlock("Ab\0Hidden"s, "19\0"
                             "9"s),
     "Ab     cut.mp3    19"},
    {"TabAtTheEndStays", Kind::Bytes, "tab.mp3", TagBlock("Band\t  ", "199\t"),
     "Band\t     tab.mp3    199\t"},
    {"CyrillicWindows1251", Kind::Bytes, "Песня.mp3",
     TagBlock("\xC3\xF0\xF3\xEF\xEF\xE0 \xCA\xE8\xED\xEE", "1982"),
     "Группа Кино     Песня.mp3    1982"},
    {"BackslashInTheName", Kind::Bytes, R"(a\b.mp3)", TagBlock("X", "1"), "X     b.mp3    1"},
    {"Missing", Kind::Missing, "missing.mp3", "", "     missing.mp3    "},
    {"Directory", Kind::Directory, "folder.mp3", "", "     folder.mp3    "},
    {"Fifo", Kind::Fifo, "pipe.mp3", "", "     pipe.mp3    "},
    {"Unreadable", Kind::Unreadable, "locked.mp3", TagBlock("Secret", "2000"),
     "     locked.mp3    "},
    {"BeyondFourGiB", Kind::Sparse, "huge.mp3", TagBlock("Far Away", "2077"),
     "Far Away     huge.mp3    2077"},
};

// Found by argument-dependent lookup, as Row is in this same namespace. The name alone is printed,
// which keeps raw tag bytes out of the test output.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// The length is passed explicitly, so zero bytes inside the content are written too. A partial
// write counts as failure.
bool WriteFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

class LocalFileTagLineTest : public testing::TestWithParam<Row> {
  protected:
    QTemporaryDir dir_;
};

TEST_P(LocalFileTagLineTest, LineFromTheFilesLast128Bytes) {
    const Row& row = GetParam();
    ASSERT_TRUE(dir_.isValid());
    const QString path = dir_.path() + u'/' + QString::fromUtf8(row.fileName);
    // The POSIX calls below need the name in the file system's encoding, while the Qt calls take
    // path.
    const QByteArray fsPath = QFile::encodeName(path);

    switch (row.kind) {
    case Kind::Bytes:
        ASSERT_TRUE(WriteFile(path, row.content));
        break;
    case Kind::FfmpegMp3: {
        // An ID3v2 header at the front too, as common tools write them.
        const int rc = QProcess::execute(
            "ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:duration=1", "-c:a", "libmp3lame", "-write_id3v1", "1",
                       "-metadata", "artist=Some Band", "-metadata", "date=1999", path});
        // QProcess::execute gives a negative code when the program cannot be started or crashes,
        // so a machine without ffmpeg fails this row and does not skip it.
        ASSERT_EQ(rc, 0) << "ffmpeg could not write the fixture";
        break;
    }
    case Kind::Missing:
        break;
    case Kind::Directory:
        ASSERT_TRUE(QDir().mkdir(path));
        break;
    case Kind::Fifo:
        // Opening a FIFO for reading would wait for a writer: the row fails by hanging.
        ASSERT_EQ(::mkfifo(fsPath.constData(), 0644), 0);
        break;
    case Kind::Unreadable: {
        ASSERT_TRUE(WriteFile(path, row.content));
        ASSERT_EQ(::chmod(fsPath.constData(), 0), 0);
        // Opening the file is the direct test of whether the mode bits bind this user; where they
        // do not, the expected bare line could not appear.
        const int probe = ::open(fsPath.constData(), O_RDONLY);
        if (probe >= 0) {
            ::close(probe);
            GTEST_SKIP() << "mode 000 does not keep this user from reading (root)";
        }
        break;
    }
    case Kind::Sparse: {
        // 5 GiB, nearly all hole: the length and the position need 64 bits.
        constexpr off_t kLength = off_t{5} << 30;
        const int fd = ::open(fsPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // The block goes to 5368709120 - 128 = 5368708992. Cut to 32 bits that is 1073741696,
        // inside the hole, where zeros are read and the artist would come out empty.
        const bool sized = ::ftruncate(fd, kLength) == 0;
        const bool written = sized && ::pwrite(fd, row.content.data(), row.content.size(),
                                               kLength - static_cast<off_t>(row.content.size())) ==
                                          static_cast<ssize_t>(row.content.size());
        ::close(fd);
        // A refused size is a limit of the file system and skips the row. Once the size was
        // granted, a failed write of the block is an error. The descriptor is closed before either
        // way out.
        if (!sized)
            GTEST_SKIP() << "this file system takes no 5 GiB sparse file";
        ASSERT_TRUE(written);
        break;
    }
    }

    EXPECT_EQ(LocalFileTagLine(path), QString::fromUtf8(row.expectedLine));
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, LocalFileTagLineTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// The platform file access on its own: the position rules the tag read relies on.
TEST(FileReader, NegativePositionIsRefusedAndKeepsThePosition) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/digits";
    ASSERT_TRUE(WriteFile(path, "0123456789"));
    FileReader file(QFile::encodeName(path).constData());
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.length(), 10);
    ASSERT_TRUE(file.setPosition(4));
    // The read that follows must start at the 4 set before. A refusal that still moved the
    // position to the start would give "012".
    EXPECT_FALSE(file.setPosition(-1));
    std::uint8_t buf[3] = {};
    ASSERT_EQ(file.read(buf), 3u);
    EXPECT_EQ(std::string(buf, buf + 3), "456");
}

TEST(FileReader, ShortReadAtTheEnd) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/digits";
    ASSERT_TRUE(WriteFile(path, "0123456789"));
    FileReader file(QFile::encodeName(path).constData());
    // Three of the ten bytes are left after position 7, so a buffer of eight is filled in part and
    // the count says how far.
    ASSERT_TRUE(file.setPosition(7));
    std::uint8_t buf[8] = {};
    ASSERT_EQ(file.read(buf), 3u);
    EXPECT_EQ(std::string(buf, buf + 3), "789");
    // A position past the end is accepted, unlike a negative one; the read there reports zero
    // bytes.
    EXPECT_TRUE(file.setPosition(100));
    EXPECT_EQ(file.read(buf), 0u);
}

TEST(FileReader, ClosedReaderRefusesEverything) {
    FileReader file("/nonexistent/for/sure");
    EXPECT_FALSE(file.isOpen());
    // With -1 for a file that did not open, an empty file of length 0 can be told apart from it.
    EXPECT_EQ(file.length(), -1);
    EXPECT_FALSE(file.setPosition(0));
    std::uint8_t buf[4] = {};
    EXPECT_EQ(file.read(buf), 0u);
}

} // namespace
