/*
 * Maps a control number to the operation it triggers, through one constant table. Dispatch looks
 * the number up with FindOperation and calls what it finds, passing the number along. The quick
 * stations share one function and are told apart by that number, while the lambdas ignore it.
 * DispatchTable gives out a view of the same rows.
 */
#include "Dispatch.h"

#include "AboutWindow.h"
#include "ColourToggles.h"
#include "ControlNumbers.h"
#include "ElapsedTime.h"
#include "LocalFile.h"
#include "PlaylistWindow.h"
#include "StreamControl.h"
#include "Volume.h"

namespace app {
namespace {

using namespace ids;

// The lambdas must stay without captures, or they would not convert to the plain function pointer
// in DispatchRow.
constexpr DispatchRow Rows[] = {
    {VolumeDownLink, [](int) { playback::VolumeDown(); }},
    {VolumeUpLink, [](int) { playback::VolumeUp(); }},
    {QuickStationARock, &playback::QuickStation},
    {QuickStationKissFm, &playback::QuickStation},
    {QuickStationMakkirus, &playback::QuickStation},
    {QuickStationRadio13, &playback::QuickStation},
    {QuickStationLugaRadio, &playback::QuickStation},
    {OpenFileLink,
     [](int) {
         playback::OpenLocalFile();
         playback::RestartElapsed();
     }},
    {StopLink, [](int) { playback::Stop(); }},
    {PlayLink, [](int) { playback::Play(); }},
    {PauseLink, [](int) { playback::Pause(); }},
    {LevelColourLink, [](int) { visual::ToggleLevelColour(); }},
    {BarColourLink, [](int) { visual::ToggleBarColour(); }},
    {LoadLink, [](int) { playback::Load(); }},
    {StationList, [](int) { stations::PlaySelectedStation(); }},
    {PlaylistLink, [](int) { stations::OpenPlaylistWindow(); }},
    {AboutLink, [](int) { stations::OpenAboutWindow(); }},
};

} // namespace

std::span<const DispatchRow> DispatchTable() {
    return Rows;
}

Operation FindOperation(int control) {
    // The first match wins, so a second row for a number would not run. Zero is a real control
    // number (StationList), not a mark for none.
    for (const DispatchRow& row : Rows)
        if (row.control == control)
            return row.operation;
    return nullptr;
}

void Dispatch(int control) {
    if (Operation op = FindOperation(control))
        op(control);
}

} // namespace app
