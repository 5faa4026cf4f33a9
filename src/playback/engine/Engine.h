#pragma once
// The audio engine: the twelve calls the player makes, under their classic BASS_ names, plus
// BASS_Free to stop and join everything at exit. Handles are 32-bit and never reused within a
// run; 0 means "no stream". Unless said otherwise every call is safe from any thread, also on
// a handle another thread is freeing: such a call simply fails.
//
// Output: 44100 Hz stereo float, through SDL2's default device, or a clocked silent output of
// the engine's own where no device opens; streams behave the same on both.

#include <cstdint>

using StreamHandle = std::uint32_t;

// Length code of BASS_ChannelGetData: 1024 magnitudes of a 2048-sample FFT.
inline constexpr std::uint32_t BASS_DATA_FFT2048 = 0x80000003;

// Results of BASS_ChannelIsActive.
inline constexpr std::uint32_t BASS_ACTIVE_STOPPED = 0;
inline constexpr std::uint32_t BASS_ACTIVE_PLAYING = 1;
inline constexpr std::uint32_t BASS_ACTIVE_STALLED = 2;
inline constexpr std::uint32_t BASS_ACTIVE_PAUSED = 3;

// Position mode of BASS_ChannelSetPosition: bytes of decoded output.
inline constexpr std::uint32_t BASS_POS_BYTE = 0;

// Never called by the engine; kept for the shape of BASS_StreamCreateURL.
using DownloadProc = void(const void* buffer, std::uint32_t length, void* user);

// Opens the output at 44100 Hz whatever `freq` says: device -1 is the default device, 0 the
// silent output ("no sound"). Falls back to the silent output when no device opens. A second
// call while initialised returns false. Thread safety: safe; serialised with BASS_Free.
bool BASS_Init(int device, std::uint32_t freq, std::uint32_t flags, void* window,
               const void* clsid);
// Frees every stream, joins every engine thread (also those of opens that gave up) and closes
// the output; false when not initialised. Thread safety: safe; blocks until all is joined.
bool BASS_Free();
// Master volume 0.0..1.0 for the mix; values outside (and NaN) are clamped. Spectrum and
// levels are taken before it. Thread safety: safe, wait-free; also before BASS_Init.
bool BASS_SetVolume(float volume);

// Blocks until the stream is connected and its first audio decoded, at most 5 s in all
// (name lookup included), and returns 0 on any failure. http and https only, also for
// redirects; offset must be 0; flags, proc and user are ignored. The stream starts stopped.
// Thread safety: safe; several opens may run at once.
StreamHandle BASS_StreamCreateURL(const char* url, std::uint32_t offset, std::uint32_t flags,
                                  DownloadProc* proc, void* user);
// mem must be false: file is a path (the file system's own bytes). offset and length must
// be 0 (the whole file). Returns 0 unless the file decodes. Thread safety: safe.
StreamHandle BASS_StreamCreateFile(bool mem, const void* file, std::uint64_t offset,
                                   std::uint64_t length, std::uint32_t flags);
// Stops and releases the stream; its handle is dead from then on. False for 0, an unknown or
// an already freed handle. Thread safety: safe, also against calls on the same handle.
bool BASS_StreamFree(StreamHandle handle);

// Starts, or resumes a paused stream where it paused. After a stop or the end a file plays
// from its start and a live stream from now (reconnecting if the server dropped it).
// restart true: a file starts over. Thread safety: safe; returns at once for live streams.
bool BASS_ChannelPlay(StreamHandle handle, bool restart);
// Pauses a playing stream (true also if already paused). Thread safety: safe, never blocks.
bool BASS_ChannelPause(StreamHandle handle);
// Stops output and drops what was buffered. Thread safety: safe, never blocks.
bool BASS_ChannelStop(StreamHandle handle);
// Only position 0 in BASS_POS_BYTE: a file goes back to its start, keeping its play state;
// false on a live stream (nothing changes). Thread safety: safe; waits for the seek.
bool BASS_ChannelSetPosition(StreamHandle handle, std::uint64_t pos, std::uint32_t mode);

// With BASS_DATA_FFT2048 fills buffer[0..1023] (buffer[1024] untouched) with the spectrum of
// the 2048 frames this stream output last, before the master volume: channels averaged, a
// periodic Hann window, bin k = |X[k]| * 2 / sum(window) = |X[k]| / 512, so a sine of
// amplitude a centred on bin k (k * 44100 / 2048 Hz) reads a there, a full-scale one 1.0.
// A paused stream gives its frozen last picture. Returns 4096 (bytes written), or -1 with the
// buffer untouched for a stopped, ended, freed or 0 handle or another length code.
// Thread safety: safe, never waits for the output; about a real FFT's cost.
std::int32_t BASS_ChannelGetData(StreamHandle handle, void* buffer, std::uint32_t length);
// BASS_ACTIVE_PLAYING, _STALLED (playing but starved of data), _PAUSED, or _STOPPED for a
// stopped, ended, freed or 0 handle. Thread safety: safe, wait-free but for a short lookup.
std::uint32_t BASS_ChannelIsActive(StreamHandle handle);
// Peak of each channel over the last 20 ms (882 frames) output, before the master volume:
// left in the low 16 bits, right in the high, 0..32768. Frozen while paused; 0 for a stopped,
// ended, freed or 0 handle (never 0xFFFFFFFF). Thread safety: safe, never waits for output.
std::uint32_t BASS_ChannelGetLevel(StreamHandle handle);
