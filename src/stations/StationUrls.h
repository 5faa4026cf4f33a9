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

// The other rows of the station table, top to bottom.
inline constexpr const char* RadioRecordUrl = "http://air.radiorecord.ru:8101/rr_128";
inline constexpr const char* Ru101Url = "http://ic2.101.ru:8000/v1_1";
inline constexpr const char* EuropaPlusUrl = "http://ep128.hostingradio.ru:8030/ep128";
inline constexpr const char* RadioGalaUrl = "http://stream.radiogala.ru:8000/gala128";
inline constexpr const char* LoveRadioUrl = "http://stream2.loveradio.ru:9000/st128";
inline constexpr const char* MixFmUrl = "http://mixfm.ru:8000/mix128";
inline constexpr const char* RadioPremiumUrl = "http://pub0201.101.ru:8000/stream/air/mp3/256/100";
inline constexpr const char* RadioBengelUrl = "http://radiobengel.de:8000/live";
inline constexpr const char* SanRadioUrl = "http://95.154.253.132:8000/sanradio";
inline constexpr const char* ShamRockUrl = "http://shamrock.fm:8000/shamrock128";
inline constexpr const char* NasheRadioUrl = "http://nashe1.hostingradio.ru:80/nashe-128.mp3";
inline constexpr const char* NovoeChistoeRadioUrl = "http://ncr.fm:8000/ncr128";
inline constexpr const char* ProstoRadioUrl = "http://radio.prostoradio.com:8000/prostoradio";
inline constexpr const char* RadioZaryadUrl = "http://radiozaryad.ru:8000/zaryad";
inline constexpr const char* ZaycevFmUrl = "http://zaycevfm.cdnvideo.ru/ZaycevFM_pop_128.mp3";
inline constexpr const char* EtoRadioPlusUrl = "http://etoradio.com.ua:8000/plus";
inline constexpr const char* RadioPremierUrl = "http://radio-premier.ru:8000/premier128";
inline constexpr const char* RadioRoksUrl = "http://online-radioroks.tavrmedia.ua/RadioROKS";
inline constexpr const char* RadioYeUrl = "http://radioe.com.ua:8000/radioe";
inline constexpr const char* RusskoeRadioUaUrl = "http://online-rusradio.tavrmedia.ua/RusRadio";
inline constexpr const char* UxRadioUrl = "http://uxradio.com.ua:8000/ux128";
inline constexpr const char* HitFmUaUrl = "http://online-hitfm.tavrmedia.ua/HitFM";
inline constexpr const char* ShansonUrl = "http://chanson.hostingradio.ru:8041/chanson128.mp3";
inline constexpr const char* ChromanovaUrl = "http://streams.chromanova.fm:8000/chromanova";
inline constexpr const char* Fm181ClubUrl = "http://relay.181.fm:8044";
inline constexpr const char* Fm181TranceUrl = "http://relay.181.fm:8074";
inline constexpr const char* Fm181DanceHitsUrl = "http://relay.181.fm:8150";
inline constexpr const char* FriskyRadioUrl = "http://stream.friskyradio.com:8000/frisky_mp3_hi";
inline constexpr const char* DiChilloutUrl = "http://pub1.di.fm:80/di_chillout";
inline constexpr const char* AmbientLoungeUrl = "http://213.239.204.252:8000/ambientlounge";
inline constexpr const char* CultureFailureUrl = "http://culturefailure.net:8000/cf128";
inline constexpr const char* CryosleepUrl = "http://streams.echoesofbluemars.org:8000/cryosleep";
inline constexpr const char* Fm181DiscoBallUrl = "http://relay.181.fm:8068";
inline constexpr const char* Fm181EightiesUrl = "http://relay.181.fm:8062";
inline constexpr const char* SkySmoothJazzUrl = "http://pub1.sky.fm:80/sky_smoothjazz";
inline constexpr const char* SkyTopHitsUrl = "http://pub1.sky.fm:80/sky_tophits";
inline constexpr const char* A9RadioUrl = "http://a9radio.com:8000/a9radio";
inline constexpr const char* BollywoodUrl = "http://bollywood.radiostream.in:8000/live";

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
