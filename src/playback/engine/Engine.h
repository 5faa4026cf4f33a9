#pragma once
// The audio engine: the twelve calls the player makes, under their classic BASS_ names, plus
// BASS_Free to stop and join everything at exit. Handles are 32-bit and never reused within a
// run; 0 means "no stream". Unless said otherwise every call is safe from any thread, also on
// a handle another thread is freeing: such a call simply fails.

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

// Opens the output: device -1 is the default device. Falls back to a clocked silent output
// when no device can be opened. A second call while initialised returns false.
bool BASS_Init(int device, std::uint32_t freq, std::uint32_t flags, void* window,
               const void* clsid);
// Stops every stream, joins every engine thread and closes the output.
bool BASS_Free();
// Master volume 0.0..1.0; values outside are clamped.
bool BASS_SetVolume(float volume);

// Blocks until the stream is connected and its format known (at most about 5 s);
// returns 0 on any failure. http and https only.
StreamHandle BASS_StreamCreateURL(const char* url, std::uint32_t offset, std::uint32_t flags,
                                  DownloadProc* proc, void* user);
// mem must be false: file is a path. offset and length 0: the whole file.
StreamHandle BASS_StreamCreateFile(bool mem, const void* file, std::uint64_t offset,
                                   std::uint64_t length, std::uint32_t flags);
bool BASS_StreamFree(StreamHandle handle);

bool BASS_ChannelPlay(StreamHandle handle, bool restart);
bool BASS_ChannelPause(StreamHandle handle);
bool BASS_ChannelStop(StreamHandle handle);
bool BASS_ChannelSetPosition(StreamHandle handle, std::uint64_t pos, std::uint32_t mode);

// With BASS_DATA_FFT2048 fills buffer[0..1023]; returns the bytes written, or -1 (buffer
// untouched) on a handle that is stopped, ended, freed or 0.
std::int32_t BASS_ChannelGetData(StreamHandle handle, void* buffer, std::uint32_t length);
std::uint32_t BASS_ChannelIsActive(StreamHandle handle);
// Peak of the last 20 ms output: left in the low 16 bits, right in the high, 32768 full scale.
std::uint32_t BASS_ChannelGetLevel(StreamHandle handle);
