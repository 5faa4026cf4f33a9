// Placeholder until the FFmpeg/SDL2 engine lands: every call fails.
#include "Engine.h"
bool BASS_Init(int, std::uint32_t, std::uint32_t, void*, const void*) { return false; }
bool BASS_Free() { return false; }
bool BASS_SetVolume(float) { return false; }
StreamHandle BASS_StreamCreateURL(const char*, std::uint32_t, std::uint32_t, DownloadProc*, void*) { return 0; }
StreamHandle BASS_StreamCreateFile(bool, const void*, std::uint64_t, std::uint64_t, std::uint32_t) { return 0; }
bool BASS_StreamFree(StreamHandle) { return false; }
bool BASS_ChannelPlay(StreamHandle, bool) { return false; }
bool BASS_ChannelPause(StreamHandle) { return false; }
bool BASS_ChannelStop(StreamHandle) { return false; }
bool BASS_ChannelSetPosition(StreamHandle, std::uint64_t, std::uint32_t) { return false; }
std::int32_t BASS_ChannelGetData(StreamHandle, void*, std::uint32_t) { return -1; }
std::uint32_t BASS_ChannelIsActive(StreamHandle) { return 0; }
std::uint32_t BASS_ChannelGetLevel(StreamHandle) { return 0; }
