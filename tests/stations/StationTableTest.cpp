// The built-in station table: its shape, its URLs and the two rows shared with the main window.
#include "StationTable.h"
#include "MainWindowLayout.h"
#include "StationUrls.h"

#include <QSet>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using stations::RowKind;
using stations::StationTable;

QString Url(int row) {
    return QString::fromUtf8(StationTable[row].url);
}
QString Name(int row) {
    return QString::fromUtf8(StationTable[row].name);
}

TEST(StationTable, HasFortyStationsSixBlankAndEightEmptyRowsInPlace) {
    // Stops the test on a wrong size, because the loop below indexes rows 0 to 53 directly.
    ASSERT_EQ(StationTable.size(), 54u);
    const QSet<int> blank{0, 9, 26, 33, 38, 43};
    int stationsSeen = 0;
    for (int row = 0; row < 54; ++row) {
        SCOPED_TRACE(row);
        // The blank rows are looked up first, then the rest from 46 on count as End: row 43 is
        // Blank, 45 is a Station, 46 to 53 are End. That leaves 54 - 6 - 8 = 40 stations.
        const RowKind want = blank.contains(row) ? RowKind::Blank
                             : row >= 46         ? RowKind::End
                                                 : RowKind::Station;
        EXPECT_EQ(StationTable[row].kind, want);
        if (want == RowKind::Station) {
            ++stationsSeen;
            EXPECT_FALSE(Name(row).isEmpty());
        } else {
            // Blank and End rows carry no text of their own, so the kind alone tells them apart.
            EXPECT_TRUE(Url(row).isEmpty());
            EXPECT_TRUE(Name(row).isEmpty());
        }
    }
    EXPECT_EQ(stationsSeen, 40);
}

TEST(StationTable, EveryStationHasItsOwnPlainHttpUrl) {
    QSet<QString> seen;
    for (int row = 0; row < 54; ++row) {
        if (StationTable[row].kind != RowKind::Station)
            continue;
        SCOPED_TRACE(row);
        // Strict parsing makes a malformed address invalid, where QUrl's default tolerant mode
        // would repair some mistakes and hide them.
        const QUrl url(Url(row), QUrl::StrictMode);
        EXPECT_TRUE(url.isValid()) << url.errorString().toStdString();
        EXPECT_EQ(url.scheme(), "http");
        EXPECT_FALSE(url.host().isEmpty());
        EXPECT_TRUE(url.userInfo().isEmpty());
        EXPECT_TRUE(url.fragment().isEmpty());
        // The encoded form must equal the stored text. A space, a raw Cyrillic letter or a capital
        // in the host would be rewritten by QUrl and no longer match.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), Url(row)) << "not in plain form";
        // Compares whole strings, so two addresses that differ by a trailing slash count as
        // different.
        EXPECT_FALSE(seen.contains(Url(row))) << "URL listed twice";
        seen.insert(Url(row));
    }
}

TEST(StationTable, SharesRowFifteenWithTheQuickStationAndRow35WithTheUrlField) {
    const auto quick = std::find_if(stations::QuickStations.begin(), stations::QuickStations.end(),
                                    [](const auto& s) { return s.control == 224; });
    // Ends the test if control 224 is not in the table, because the lines below dereference the
    // iterator.
    ASSERT_NE(quick, stations::QuickStations.end());
    EXPECT_EQ(Name(15), "Радио 13");
    EXPECT_EQ(Url(15), QString::fromUtf8(quick->url));

    const auto field = std::find_if(app::MainControls.begin(), app::MainControls.end(),
                                    [](const app::ControlRow& r) { return r.number == 444; });
    ASSERT_NE(field, app::MainControls.end());
    EXPECT_EQ(Name(35), "Bluemars - Music for the Space Traveler");
    // The same address is held in two tables, so an edit to one alone fails here.
    EXPECT_EQ(Url(35).toStdString(), std::string(field->text));
}

TEST(StationTable, NamesTheFixedRowsAsGiven) {
    const struct {
        int row;
        const char* name;
    } anchors[] = {
        {3, "Europa Plus"},
        {8, "RadioBengel"},
        {10, "SanRadio"},
        {21, "Радио «Є»"},
        {25, "Радио Шансон (Россия)"},
        {27, "C H R O M A N O V A  FM presents Ambient and Chillout Sets 247"},
        {30, "FM - Dance Hits"},
        {37, "Cryosleep - Zero Beat Guaranteed"},
        {40, "FM - 80s Channel"},
        {44, "A9 RADIO"},
        {45, "Индия Bollywood Music Radio"},
    };
    for (const auto& a : anchors)
        EXPECT_EQ(Name(a.row), QString::fromUtf8(a.name)) << a.row;
}

TEST(StationTable, ListTextsAreUrlLineFeedNameEmptyOrALineFeed) {
    for (int row = 0; row < 54; ++row) {
        SCOPED_TRACE(row);
        // A station's URL comes before the line feed and its name after it. An End row keeps the
        // bare line feed, while a Blank row has no text at all.
        const QString text = stations::StationListText(StationTable[row]);
        switch (StationTable[row].kind) {
        case RowKind::Station:
            EXPECT_EQ(text, Url(row) + QLatin1Char('\n') + Name(row));
            break;
        case RowKind::Blank:
            EXPECT_EQ(text, "");
            break;
        case RowKind::End:
            EXPECT_EQ(text, "\n");
            break;
        }
    }
}

} // namespace
