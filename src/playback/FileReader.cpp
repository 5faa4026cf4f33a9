/*
 * Wraps one descriptor, opened by the constructor and closed by the destructor. fd_ stays -1
 * unless the open and the type check both succeed, and every method tests it before use.
 */
#include "FileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "positions beyond 2 GiB need a 64-bit off_t");

namespace playback {

bool IsRegularFile(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

FileReader::FileReader(const char* path) {
    // O_NONBLOCK keeps open from waiting for a writer should the path name a FIFO; it is
    // dropped again for the regular file that remains.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st {};
    // The open descriptor is checked, not the path, so the name cannot come to mean another file
    // between check and use.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
}

FileReader::~FileReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::int64_t FileReader::length() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    return st.st_size;
}

bool FileReader::setPosition(std::int64_t offset) {
    if (fd_ < 0 || offset < 0)
        return false;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != -1;
}

std::size_t FileReader::read(std::span<std::uint8_t> into) {
    if (fd_ < 0)
        return 0;
    std::size_t done = 0;
    // One read may deliver less than asked, so the loop goes on until the span is full, the file
    // ends or an error other than an interruption occurs.
    while (done < into.size()) {
        const ssize_t n = ::read(fd_, into.data() + done, into.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace playback
