#pragma once
// The built-in stations of the playlist: 54 rows in a fixed order, never changed at run time.
// Six groups of stations, each after a blank row, then eight empty rows that end the list.

#include "StationUrls.h"

#include <QString>
#include <array>

namespace stations {

enum class RowKind {
    Station,
    Blank, // before each group: added to the list as an empty text
    End,   // the eight rows that end the list: added as a single line feed
};

struct StationRow {
    RowKind kind;
    const char* url;  // UTF-8; empty unless a station
    const char* name; // UTF-8 display name; empty unless a station
};

namespace detail {
constexpr StationRow Blank{RowKind::Blank, "", ""};
constexpr StationRow End{RowKind::End, "", ""};
constexpr StationRow Station(const char* url, const char* name) {
    return {RowKind::Station, url, name};
}
} // namespace detail

inline constexpr std::array<StationRow, 54> StationTable{{
    detail::Blank,
    detail::Station(RadioRecordUrl, "Радио Рекорд (radiorecord.ru)"),
    detail::Station(Ru101Url, "101.ru"),
    detail::Station(EuropaPlusUrl, "Europa Plus"),
    detail::Station(RadioGalaUrl, "Radio Gala"),
    detail::Station(LoveRadioUrl, "Love радио"),
    detail::Station(MixFmUrl, "MixFm"),
    detail::Station(RadioPremiumUrl, "Радио Premium"),
    detail::Station(RadioBengelUrl, "RadioBengel"),

    detail::Blank,
    detail::Station(SanRadioUrl, "SanRadio"),
    detail::Station(ShamRockUrl, "ShamRock"),
    detail::Station(NasheRadioUrl, "Наше Радио"),
    detail::Station(NovoeChistoeRadioUrl, "Новое Чистое Радио"),
    detail::Station(ProstoRadioUrl, "Просто Ради.О"),
    detail::Station(Radio13Url, "Радио 13"),
    detail::Station(RadioZaryadUrl, "Радио Заряд"),
    detail::Station(ZaycevFmUrl, "Зайцев FM"),
    detail::Station(EtoRadioPlusUrl, "Eto Radio Plus"),
    detail::Station(RadioPremierUrl, "Радио-Премьер"),
    detail::Station(RadioRoksUrl, "Радио РОКС"),
    detail::Station(RadioYeUrl, "Радио «Є»"),
    detail::Station(RusskoeRadioUaUrl, "Русское Радио (Украина)"),
    detail::Station(UxRadioUrl, "УХ радио 101,1 FM"),
    detail::Station(HitFmUaUrl, "Хит FM, Hit FM, XIT FM (Украина)"),
    detail::Station(ShansonUrl, "Радио Шансон (Россия)"),

    detail::Blank,
    detail::Station(ChromanovaUrl,
                    "C H R O M A N O V A  FM presents Ambient and Chillout Sets 247"),
    detail::Station(Fm181ClubUrl, "FM - Club"),
    detail::Station(Fm181TranceUrl, "FM - Trance"),
    detail::Station(Fm181DanceHitsUrl, "FM - Dance Hits"),
    detail::Station(FriskyRadioUrl, "Frisky Radio - www.friskyradio.com"),
    detail::Station(DiChilloutUrl, "DI.FM Chillout"),

    detail::Blank,
    detail::Station(AmbientLoungeUrl, "Ambient Lounge Radio"),
    detail::Station(BluemarsUrl, "Bluemars - Music for the Space Traveler"),
    detail::Station(CultureFailureUrl, "Culture Failure"),
    detail::Station(CryosleepUrl, "Cryosleep - Zero Beat Guaranteed"),

    detail::Blank,
    detail::Station(Fm181DiscoBallUrl, "FM - Disco Ball"),
    detail::Station(Fm181EightiesUrl, "FM - 80s Channel"),
    detail::Station(SkySmoothJazzUrl, "SKY.FM Smooth Jazz"),
    detail::Station(SkyTopHitsUrl, "SKY.FM Top Hits"),

    detail::Blank,
    detail::Station(A9RadioUrl, "A9 RADIO"),
    detail::Station(BollywoodUrl, "Индия Bollywood Music Radio"),

    detail::End,
    detail::End,
    detail::End,
    detail::End,
    detail::End,
    detail::End,
    detail::End,
    detail::End,
}};

// The one text a row is added to the list as: URL, line feed, name for a station.
QString StationListText(const StationRow& row);

} // namespace stations
