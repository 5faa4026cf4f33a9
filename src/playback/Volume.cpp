/*
 * Keeps the volume both as a number and as the text of its field, and moves it between the
 * settings file, the field and the engine. Loading goes from file to text to number, a step goes
 * from number to text and then to the engine, and saving writes the text. LoadVolume does not
 * touch the engine; SetMasterVolume has to be called for that.
 */
#include "Volume.h"

#include "ControlNumbers.h"
#include "ControlRegistry.h"
#include "Engine.h"
#include "NumberText.h"
#include "SettingsFile.h"
#include "TextCodec.h"

#include <algorithm>
#include <utility>

namespace playback {

namespace {

constexpr const char* kVolumeFileName = "vol.pcs";
// "Громкость" and "Нет " in Windows-1251.
constexpr std::string_view kVolumeKey = "\xC3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC";
constexpr std::string_view kNoVolumeText = "\xCD\xE5\xF2\x20";
constexpr std::int32_t kStep = 2;
constexpr std::int32_t kLowest = 0;
constexpr std::int32_t kHighest = 100;

std::string& FieldText() {
    // The text the field is created with.
    static std::string text = "50";
    return text;
}

void Step(std::int32_t by) {
    // The bounds checked before a step keep this far from the int32 limits.
    const std::int32_t next = VolumeSetting + by;
    SetVolumeFieldText(NumberToText(next));
    // Set before SetMasterVolume, which reads this variable.
    VolumeSetting = next;
    SetMasterVolume();
}

} // namespace

std::int32_t VolumeSetting = 50;

const std::string& VolumeFieldText() {
    return FieldText();
}

void SetVolumeFieldText(std::string text) {
    FieldText() = std::move(text);
    ui::SetControlText(
        ids::VolumeField,
        FromCp1251(QByteArrayView(FieldText().data(), static_cast<qsizetype>(FieldText().size()))));
}

void LoadVolume() {
    if (OpenSettings(kVolumeFileName)) {
        SetVolumeFieldText(ReadSetting(kVolumeKey, kNoVolumeText));
        CloseSettings();
    }
    // Also runs when the file could not be opened; the number then comes from the text already in
    // the field, "50" at first.
    VolumeSetting = TextToNumber(FieldText());
}

void VolumeDown() {
    if (VolumeSetting <= kLowest)
        return;
    Step(-kStep);
}

void VolumeUp() {
    if (VolumeSetting >= kHighest)
        return;
    Step(kStep);
}

void SaveVolume() {
    if (!OpenSettings(kVolumeFileName))
        return;
    WriteSetting(kVolumeKey, FieldText());
    CloseSettings();
}

float EngineVolume(std::int32_t setting) {
    // Dividing by 100.0 keeps the fraction: 45 gives 0.45, where integer division would give 0.
    // Settings outside 0..100 are clamped, so 101 gives 1.0.
    return std::clamp(static_cast<float>(setting / 100.0), 0.0f, 1.0f);
}

void SetMasterVolume() {
    BASS_SetVolume(EngineVolume(VolumeSetting));
}

} // namespace playback
