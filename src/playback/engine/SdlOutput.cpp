#include "AudioOutput.h"
#include "MediaInput.h"
#include "Mixer.h"
#include "QuietSystemAudioLog.h"

#include <SDL.h>

namespace engine {
namespace {

void DiscardLog(void*, int, SDL_LogPriority, const char*) {}

class SdlOutput final : public AudioOutput {
  public:
    explicit SdlOutput(Mixer& mixer) : mixer_(mixer) {}
    ~SdlOutput() override { stop(); }
    void stop() override {
        if (device_ == 0)
            return;
        // Returns after the callback's last pass.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    bool isDevice() const override { return true; }

    static void Callback(void* self, Uint8* stream, int bytes) {
        auto& mixer = static_cast<SdlOutput*>(self)->mixer_;
        mixer.render(reinterpret_cast<float*>(stream),
                     static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
    }
    void start(SDL_AudioDeviceID device) {
        device_ = device;
        SDL_PauseAudioDevice(device_, 0); // devices open paused
    }

  private:
    Mixer& mixer_;
    SDL_AudioDeviceID device_ = 0;
};

} // namespace

std::unique_ptr<AudioOutput> OpenSdlOutput(Mixer& mixer) {
    SDL_LogSetOutputFunction(&DiscardLog, nullptr);
    QuietSystemAudioLog();
    // SDL's audio brings up its event queue, which by default takes SIGINT and SIGTERM to
    // queue a quit event nobody here reads: the player would then ignore Ctrl+C, kill and the
    // session's logout for as long as a device is open.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    auto output = std::make_unique<SdlOutput>(mixer);
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    // 2048 frames: 46 ms per callback. Each callback costs the sound server's client a round of
    // wake-ups: on PulseAudio, halving their number cut SDL's audio thread by about a quarter.
    // A radio player gains nothing from a lower latency.
    want.samples = 2048;
    want.callback = &SdlOutput::Callback;
    want.userdata = output.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device really wants.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    output->start(device);
    return output;
}

} // namespace engine
