#pragma once
// Stream addresses of the built-in stations: the quick-station links of the main window and the
// rows of the station table share this one file. They are the stations' published plain-http
// stream addresses as last known; they cannot be verified from the build machines, which have
// no internet access.

#include <array>

namespace stations {

// Shared by the quick station "Радио 13" and the station-table row of the same name.
inline constexpr const char* Radio13Url = "http://radio13.ru:8000/radio13";
// Station-table row "Bluemars - Music for the Space Traveler"; also the URL field's first text.
inline constexpr const char* BluemarsUrl = "http://streams.echoesofbluemars.org:8000/bluemars";

struct QuickStation {
    int control; // the link of the main window that plays it
    const char* url;
};

inline constexpr std::array<QuickStation, 5> QuickStations{{
    {221, "http://stream.arock.ru:8000/arock128"},   // A-ROCK
    {222, "http://online.kissfm.ua/KissFM"},         // Kiss FM
    {223, "http://radio.makkirus.ru:8000/makkirus"}, // Makkirus
    {224, Radio13Url},                               // Радио 13
    {225, "http://stream.lugaradio.ru:8000/luga"},   // Luga Radio
}};

} // namespace stations
