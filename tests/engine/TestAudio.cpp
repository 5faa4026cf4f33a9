/*
 * Builds test audio by running ffmpeg once per file name and reusing the result, and offers small
 * probes for timing, spectrum and thread count. StereoTone composes an expression and a name,
 * EncodedAudio encodes it, and AudioFolder supplies the directory. The name alone is the cache
 * key, so different content needs a different name.
 */
#include "TestAudio.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace enginetest {

std::string AudioFolder() {
    const std::filesystem::path folder =
        std::filesystem::path(TARVOLO_ENGINE_TEST_DATA_DIR) / "audio";
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::string EncodedAudio(const std::string& name, const std::string& expr, double seconds,
                         const std::string& codecArgs) {
    const std::filesystem::path target = std::filesystem::path(AudioFolder()) / name;
    if (std::filesystem::exists(target))
        return target.string();
    // The extension is repeated at the end because ffmpeg picks the container from it: a.mp3
    // becomes a.mp3.part123.mp3 for process 123.
    const std::string partial =
        target.string() + ".part" + std::to_string(getpid()) + target.extension().string();
    std::ostringstream command;
    command << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"aevalsrc=" << expr
            << ":s=44100:d=" << seconds << "\" " << codecArgs << " '" << partial << "'";
    if (std::system(command.str().c_str()) != 0)
        throw std::runtime_error("ffmpeg failed: " + command.str());
    std::filesystem::rename(partial, target);
    return target.string();
}

std::string StereoTone(const std::string& extension, const std::string& codecArgs, double seconds) {
    std::ostringstream expr;
    // The default of 6 digits would print 430.664 and shift the tone off the bin centre;
    // 430.6640625 needs 10.
    expr.precision(12);
    expr << "0.5*sin(2*PI*" << kBin20Hz << "*t)|0.25*sin(2*PI*" << kBin20Hz << "*t)";
    // The codec arguments become part of the file name, so "-b:a 64k" turns into "_b_a_64k".
    std::string tag = codecArgs;
    for (char& c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return EncodedAudio("tone_" + std::to_string(static_cast<int>(seconds * 1000)) + "_" + tag +
                            "." + extension,
                        expr.str(), seconds, codecArgs);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int PeakBin(const float* magnitudes) {
    int best = 1;
    // On a tie the lower bin wins, and an all-zero spectrum gives 1.
    for (int k = 2; k < 1024; ++k)
        if (magnitudes[k] > magnitudes[best])
            best = k;
    return best;
}

int ThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

} // namespace enginetest
