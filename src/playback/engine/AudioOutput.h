#pragma once
// Where the mix goes: an SDL2 device, or a clocked silent output that consumes at real-time
// pace where no device opens (so streams advance, end, and show spectrum and levels exactly
// as they would with sound).

#include <memory>

namespace engine {

class Mixer;

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // Stops the callback for good; after this returns the mixer is no longer called.
    virtual void stop() = 0;
    virtual bool isDevice() const = 0;
};

// Opens the default SDL2 device at 44100 Hz stereo float and starts it; nullptr when none opens.
std::unique_ptr<AudioOutput> OpenSdlOutput(Mixer& mixer);
std::unique_ptr<AudioOutput> OpenSilentOutput(Mixer& mixer);

} // namespace engine
