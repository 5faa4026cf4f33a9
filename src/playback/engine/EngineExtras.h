#pragma once
// Engine facts beyond the BASS_ calls, for tests, benchmarks and diagnostics.

#include "Engine.h"

#include <cstdint>
#include <string>

namespace engine {

// True when BASS_Init opened a real (SDL) device, false for the clocked silent output or
// before BASS_Init. Thread safety: safe from any thread.
bool UsingDeviceOutput();

// Frames of this stream's decoded audio that went to the output so far (the silence of a
// stall not counted); 0 for 0 or a freed handle. Thread safety: safe from any thread.
std::uint64_t OutputFrames(StreamHandle handle);

// The stream's current title as UTF-8: the station's ICY StreamTitle, or the title (and
// artist) comments of an Ogg stream, updated at every song; "" when it sent none, for files,
// 0 and freed handles. Thread safety: safe from any thread; never waits for the network.
std::string StreamTitle(StreamHandle handle);

// How often a live stream connected again after its first connection (drops, stalls,
// resuming a long pause), and how many frames it dropped at the last seam as a repeat of what
// had already played; 0 for 0 or a freed handle. Thread safety: safe from any thread.
std::uint64_t ReconnectCount(StreamHandle handle);
std::uint64_t LastSeamRepeatFrames(StreamHandle handle);

// https servers must show a certificate for their host name that chains to the system's
// trusted authorities. For tests against a local server with a certificate made for them, a
// PEM file of authorities to trust instead; "" goes back to the system's. Applies to streams
// opened afterwards. Thread safety: safe from any thread.
void SetTrustedCertificates(const std::string& pemFile);

} // namespace engine
