#pragma once
// The master volume: VolumeSetting drives the engine, VolumeField shows it, and the field's
// text is what vol.pcs keeps under the key "Громкость". UI thread only.

#include <cstdint>
#include <string>

namespace playback {

// Percent; nothing limits it, so a stored 250 or a step from 1 to -1 is kept as it is.
extern std::int32_t VolumeSetting;

// Fills VolumeField from vol.pcs when the file can be opened, then sets VolumeSetting from
// the field's text. Does not touch the engine.
void LoadVolume();
// One step of 2, only while VolumeSetting is above 0 (down) or below 100 (up); each step
// sets the engine's volume.
void VolumeDown();
void VolumeUp();
// Stores VolumeField's text in vol.pcs when that file exists; never creates it.
void SaveVolume();

// Hands VolumeSetting to the engine.
void SetMasterVolume();
// VolumeSetting / 100, limited to 0.0..1.0.
float EngineVolume(std::int32_t setting);

// VolumeField's text as the Windows-1251 bytes read or stepped to; this, not what the label
// shows, is what SaveVolume stores, so any stored bytes go back unchanged.
const std::string& VolumeFieldText();
void SetVolumeFieldText(std::string text);

} // namespace playback
