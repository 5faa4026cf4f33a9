#pragma once

namespace engine {

// Silences the messages the system's audio library prints by itself while SDL probes for a
// device (ALSA writes its "cannot find card" errors straight to stderr on a machine without
// one). Safe to call more than once; does nothing where there is no such library.
void QuietSystemAudioLog();

} // namespace engine
