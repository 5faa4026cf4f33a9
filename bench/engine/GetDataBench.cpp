// One BASS_ChannelGetData(BASS_DATA_FFT2048) call on a playing stream (goal: at most 50 us),
// and the two cheap visualiser calls beside it.

#include "Engine.h"
#include "EngineExtras.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Owns the temporary tone file and the engine's set-up for as long as the benchmarks run. Once the
// constructor returns, the stream is already producing output.
class PlayingStream {
  public:
    PlayingStream() {
        // The process id in the name keeps two runs at the same time out of each other's
        // directory, which the destructor deletes whole.
        const auto dir = std::filesystem::temp_directory_path() /
                         ("tarvolo-getdata-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        path_ = (dir / "tone.mp3").string();
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=430.7:duration=60 "
            "-ac 2 -c:a libmp3lame -b:a 128k '" +
            path_ + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
        BASS_Init(0, 44100, 0, nullptr, nullptr);
        handle_ = BASS_StreamCreateFile(false, path_.c_str(), 0, 0, 0);
        BASS_ChannelPlay(handle_, false);
        // Waits for 4096 frames, twice the 2048 of the transform and about 93 ms at 44100 Hz, so
        // the first measured call does not meet a stream that has barely begun.
        while (engine::OutputFrames(handle_) < 4096)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~PlayingStream() {
        // The engine is shut down before the directory goes, so the file is not removed from under
        // a playing stream.
        BASS_Free();
        std::filesystem::remove_all(std::filesystem::path(path_).parent_path());
    }
    StreamHandle handle() const { return handle_; }

  private:
    std::string path_;
    StreamHandle handle_ = 0;
};

// Built on the first call and shared by all the benchmarks after it. The library may enter a
// benchmark function several times to settle its iteration count, and this keeps the encoding and
// start-up from being repeated.
PlayingStream& Stream() {
    static PlayingStream stream;
    return stream;
}

void BM_ChannelGetDataFft2048(benchmark::State& state) {
    const StreamHandle handle = Stream().handle();
    // A 2048-point transform of real samples has 2048 / 2 + 1 = 1025 distinct bins, which sets the
    // size.
    std::array<float, 1025> fft{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(BASS_ChannelGetData(handle, fft.data(), BASS_DATA_FFT2048));
        // Makes the compiler treat the array as read, so writes into it can't be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ChannelGetDataFft2048)->Unit(benchmark::kMicrosecond);

void BM_ChannelGetLevel(benchmark::State& state) {
    const StreamHandle handle = Stream().handle();
    for (auto _ : state)
        benchmark::DoNotOptimize(BASS_ChannelGetLevel(handle));
}
BENCHMARK(BM_ChannelGetLevel)->Unit(benchmark::kMicrosecond);

void BM_ChannelIsActive(benchmark::State& state) {
    const StreamHandle handle = Stream().handle();
    for (auto _ : state)
        benchmark::DoNotOptimize(BASS_ChannelIsActive(handle));
}
BENCHMARK(BM_ChannelIsActive)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
