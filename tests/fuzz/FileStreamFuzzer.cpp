// Any bytes as a local audio file: decoded directly to its end (and again after a rewind),
// then opened as a file stream and driven through the public calls the player makes, on the
// clocked silent output. Whatever the bytes, nothing may crash, leak or touch freed memory,
// the spectrum must stay finite and non-negative, and the level within full scale.

#include "Engine.h"
#include "MediaInput.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// Decoding a pathological input must end; this bounds the work per input instead.
constexpr int kMaxChunks = 400;

std::string TempPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/tarvolo-fuzz-" + std::to_string(getpid()) +
           ".bin";
}

bool WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

void DecodeDirectly(const std::string& path) {
    std::atomic<bool> abort{false};
    engine::MediaInput input(abort);
    if (!input.openFile(path, std::chrono::steady_clock::now() + std::chrono::seconds(5)))
        return;
    std::vector<float> out;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kMaxChunks; ++i) {
            out.clear();
            if (input.decode(out) == engine::MediaInput::Result::End)
                break;
            Check(out.size() % 2 == 0);
            for (const float sample : out)
                Check(std::isfinite(sample));
        }
        if (!input.rewind())
            break;
    }
}

void DriveStream(const std::string& path) {
    const StreamHandle stream = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
    if (stream == 0)
        return;
    Check(BASS_ChannelPlay(stream, false));
    float fft[1025];
    for (int i = 0; i < 3; ++i) {
        fft[1024] = -7.0f;
        if (BASS_ChannelGetData(stream, fft, BASS_DATA_FFT2048) == 4096) {
            for (int k = 0; k < 1024; ++k)
                Check(std::isfinite(fft[k]) && fft[k] >= 0.0f);
            Check(fft[1024] == -7.0f);
        }
        const std::uint32_t level = BASS_ChannelGetLevel(stream);
        Check((level & 0xFFFF) <= 32768 && (level >> 16) <= 32768);
        BASS_ChannelIsActive(stream);
        if (i == 1) {
            BASS_ChannelPause(stream);
            BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE);
            BASS_ChannelPlay(stream, false);
        }
    }
    BASS_ChannelStop(stream);
    Check(BASS_StreamFree(stream));
    Check(!BASS_StreamFree(stream));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Check(BASS_Init(0, 44100, 0, nullptr, nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = TempPath();
    if (!WriteAll(path, data, size))
        return 0;
    DecodeDirectly(path);
    DriveStream(path);
    std::remove(path.c_str());
    return 0;
}
