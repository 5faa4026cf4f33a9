/*
 * Prepares the window table, buffers and FFT context once in the constructor, so compute() only
 * windows, transforms and scales. A failed allocation or setup leaves ctx_ null; check valid()
 * before compute(), which calls fn_ without testing it.
 */
#include "Spectrum.h"

#include <cmath>
#include <numbers>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace engine {

Spectrum::Spectrum() {
    for (std::size_t n = 0; n < kSize; ++n)
        window_[n] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / kSize));
    // The real FFT yields kSize / 2 + 1 complex values, 2050 floats, two more than the input has
    // samples.
    in_ = static_cast<float*>(av_malloc(sizeof(float) * (kSize + 2)));
    out_ = static_cast<float*>(av_malloc(sizeof(float) * (kSize + 2)));
    const float scale = 1.0f;
    if (in_ && out_ && av_tx_init(&ctx_, &fn_, AV_TX_FLOAT_RDFT, 0, kSize, &scale, 0) < 0)
        ctx_ = nullptr;
}

Spectrum::~Spectrum() {
    av_tx_uninit(&ctx_);
    av_free(in_);
    av_free(out_);
}

void Spectrum::compute(const float* stereo, float* magnitudes) {
    for (std::size_t n = 0; n < kSize; ++n)
        in_[n] = 0.5f * (stereo[2 * n] + stereo[2 * n + 1]) * window_[n];
    fn_(ctx_, out_, in_, sizeof(float));
    // sum(w) of the periodic Hann window is kSize / 2.
    constexpr float kScale = 2.0f / (kSize / 2);
    for (std::size_t k = 0; k < kBins; ++k)
        magnitudes[k] = std::hypot(out_[2 * k], out_[2 * k + 1]) * kScale;
}

} // namespace engine
