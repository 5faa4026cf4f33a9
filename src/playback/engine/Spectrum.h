#pragma once
// Magnitude spectrum of 2048 stereo frames, as BASS_ChannelGetData(BASS_DATA_FFT2048) gives it.
//
// The two channels are averaged to mono, multiplied by a periodic Hann window
// w[n] = 0.5 - 0.5 cos(2 pi n / 2048) and transformed with a real FFT. Bin k (0..1023) is
//     |X[k]| * 2 / sum(w) = |X[k]| / 512,
// so a full-scale sine centred on bin k (frequency k * 44100 / 2048 Hz) gives 1.0 at bin k,
// a sine of amplitude a gives a, and bin 0 is the DC value. Bin 1024 (Nyquist) is not returned.

#include <array>
#include <cstddef>
#include <memory>

struct AVTXContext;

namespace engine {

class Spectrum {
  public:
    static constexpr std::size_t kSize = 2048;
    static constexpr std::size_t kBins = 1024;

    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    bool valid() const { return ctx_ != nullptr; }
    // stereo: kSize interleaved frames. Writes kBins magnitudes. Not thread-safe: one caller
    // at a time per object.
    void compute(const float* stereo, float* magnitudes);

  private:
    AVTXContext* ctx_ = nullptr;
    void (*fn_)(AVTXContext*, void*, void*, std::ptrdiff_t) = nullptr;
    std::array<float, kSize> window_{};
    // av_tx wants aligned buffers; av_malloc'ed once here, freed in the destructor.
    float* in_ = nullptr;
    float* out_ = nullptr; // kSize / 2 + 1 complex values
};

} // namespace engine
