#pragma once
// Reading a file by position: the one place that calls the platform's file functions. The
// file is opened for reading only and others (the engine playing it) may hold it open too.
// One object per thread.

#include <cstddef>
#include <cstdint>
#include <span>

namespace playback {

// Whether path (the file system's own bytes) names an existing regular file, following links.
// Opening anything else (a FIFO, a device) may block until some other process acts.
bool IsRegularFile(const char* path);

class FileReader {
  public:
    // path: the file system's own bytes, zero-terminated. Only an existing regular file opens:
    // a pipe or a device could block the caller forever in open or read.
    explicit FileReader(const char* path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // In bytes; -1 when not open.
    std::int64_t length() const;
    // From the start. A negative offset is refused and the position stays where it was.
    bool setPosition(std::int64_t offset);
    // Fills as much of into as the file holds from the position; returns the bytes read,
    // fewer at the end of the file or after an error.
    std::size_t read(std::span<std::uint8_t> into);

  private:
    int fd_ = -1;
};

} // namespace playback
