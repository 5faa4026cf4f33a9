// The name of what plays, taken from the status line for the media-player metadata.

#include "MprisService.h"

#include <gtest/gtest.h>

namespace {

TEST(SourceNameFromStatusLine, NamesTheSourceOfEveryKindOfLine) {
    struct Case {
        QString line, source;
    };
    const Case cases[] = {
        {QStringLiteral("Станция :    Kiss FM    128 kbps"), QStringLiteral("Kiss FM")},
        {QStringLiteral("Станция :    Плейлист    128 kbps"), QStringLiteral("Плейлист")},
        // An empty source control still gives a station line.
        {QStringLiteral("Станция :        128 kbps"), QString()},
        // A local file's tag line is shown whole, less the spacing at its ends.
        {QStringLiteral("Some Band     track.mp3    1999"),
         QStringLiteral("Some Band     track.mp3    1999")},
        {QStringLiteral("     track.mp3    "), QStringLiteral("track.mp3")},
        // Nothing has played yet.
        {QStringLiteral("Информация"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::SourceNameFromStatusLine(c.line), c.source) << c.line.toStdString();
}

} // namespace
