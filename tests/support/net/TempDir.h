// A fresh temporary folder, removed with everything in it by the destructor.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
  public:
    // Created under $TMPDIR (or /tmp) as PREFIX-XXXXXX, mode 0700. Throws on failure.
    explicit TempDir(const std::string& prefix = "tarvolo-test");
    ~TempDir();
    TempDir(TempDir&&) noexcept;
    TempDir& operator=(TempDir&&) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // path() / name
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Writes bytes to a file (created or truncated). Throws on failure.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// Reads a whole file. Throws on failure.
std::string ReadFile(const std::filesystem::path& path);

} // namespace testsupport
