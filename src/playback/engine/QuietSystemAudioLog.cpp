// Linux: ALSA, which SDL loads at run time, reports through a handler of its own.
#include "QuietSystemAudioLog.h"

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace engine {

#if defined(__linux__)
namespace {

extern "C" void DiscardAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void QuietSystemAudioLog() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    // Kept loaded for the life of the process: SDL loads the same library, which keeps the
    // handler as long as it stays loaded.
    static void* const alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&DiscardAlsaMessage);
}
#else
void QuietSystemAudioLog() {}
#endif

} // namespace engine
