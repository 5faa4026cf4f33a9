#include "SettingsFile.h"

#include "SettingsFormat.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace playback {

namespace {

struct OpenFile {
    int fd = -1;
    bool writable = false;
    bool changed = false;
    // The bytes as read, to put back when a rewrite fails part-way.
    std::string original;
    SettingsDocument document;
};

class Facility {
  public:
    ~Facility() { Close(); }
    std::optional<OpenFile> file;
    void Close();
};

Facility& TheFacility() {
    static Facility facility;
    return facility;
}

bool IsRegularFile(const struct stat& st) {
    return S_ISREG(st.st_mode);
}

// O_NONBLOCK so that a FIFO put under the name meanwhile cannot hang the open; never O_CREAT.
// A file without any write permission is kept read-only even for a user who could override
// that, so marking it read-only reliably pins the stored volume.
int OpenExisting(const char* name, const struct stat& st, bool& writable) {
    const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0) {
        do {
            fd = ::open(name, O_RDWR | common);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            writable = true;
            return fd;
        }
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG)
            return -1;
    }
    do {
        fd = ::open(name, O_RDONLY | common);
    } while (fd < 0 && errno == EINTR);
    writable = false;
    return fd;
}

// Reads to the end, failing above the size cap, so a file that grows meanwhile cannot make
// the read unbounded.
bool ReadAll(int fd, std::size_t sizeHint, std::string& out) {
    out.clear();
    out.resize(std::min(sizeHint, kMaxSettingsFileSize) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == out.size()) {
            if (out.size() > kMaxSettingsFileSize)
                return false;
            out.resize(std::min(out.size() * 2, kMaxSettingsFileSize + 1));
        }
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done > kMaxSettingsFileSize)
        return false;
    out.resize(done);
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool CutAt(int fd, std::size_t length) {
    int rc;
    do {
        rc = ::ftruncate(fd, static_cast<off_t>(length));
    } while (rc < 0 && errno == EINTR);
    return rc == 0;
}

// A write past a file size limit raises SIGXFSZ, which would end the process; ignored, the
// write fails with EFBIG instead and the old content can be put back.
class FileSizeSignalIgnored {
  public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        restore_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
    }
    ~FileSizeSignalIgnored() {
        if (restore_)
            ::sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

  private:
    struct sigaction previous_ {};
    bool restore_ = false;
};

void WriteBack(const OpenFile& file) {
    std::string content;
    try {
        content = WriteSettings(file.document);
    } catch (const std::bad_alloc&) {
        return;
    }
    const FileSizeSignalIgnored guard;
    if (WriteAll(file.fd, content) && CutAt(file.fd, content.size()))
        return;
    // The old bytes already had their place on disk, so writing them over the same range
    // succeeds where the longer new content did not.
    WriteAll(file.fd, file.original);
    CutAt(file.fd, file.original.size());
}

void Facility::Close() {
    if (!file)
        return;
    if (file->changed && file->writable)
        WriteBack(*file);
    ::close(file->fd);
    file.reset();
}

// Takes the size, reads the whole content and parses it; false leaves nothing read.
bool ReadOpenFile(OpenFile& file) {
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !IsRegularFile(st) ||
        static_cast<std::size_t>(st.st_size) > kMaxSettingsFileSize)
        return false;
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    try {
        if (!ReadAll(file.fd, static_cast<std::size_t>(st.st_size), file.original))
            return false;
        file.document = ParseSettings(file.original);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

bool OpenSettings(const std::string& fileName) {
    Facility& facility = TheFacility();
    facility.Close();

    // Only a regular file is opened at all, so no device or FIFO sees an open.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !IsRegularFile(st))
        return false;
    OpenFile file;
    file.fd = OpenExisting(fileName.c_str(), st, file.writable);
    if (file.fd < 0)
        return false;
    if (!ReadOpenFile(file)) {
        ::close(file.fd);
        return false;
    }
    facility.file = std::move(file);
    return true;
}

std::string ReadSetting(std::string_view key, std::string_view defaultText) {
    const Facility& facility = TheFacility();
    if (facility.file) {
        if (std::optional<std::string> value = FindSetting(facility.file->document, key))
            return std::move(*value);
    }
    return std::string(defaultText);
}

void WriteSetting(std::string_view key, std::string_view text) {
    Facility& facility = TheFacility();
    if (!facility.file)
        return;
    PutSetting(facility.file->document, key, text);
    facility.file->changed = true;
}

void CloseSettings() {
    TheFacility().Close();
}

} // namespace playback
