#pragma once
// The About window: the program's picture with its version, description, author, the
// environment it is made with and its web site. Its two links only change colour under the
// pointer; clicking them does nothing. UI thread only.

#include <QFont>
#include <QString>

namespace stations {

// Opens the window centred, replacing one already open.
void OpenAboutWindow();

// The link texts the program fills in itself.
QString AboutSiteText();
QString AboutEnvironmentText();

// A character height in pixels for a size in points on a display of dpi dots per inch,
// rounded to the nearest pixel (20 pt at 96 dpi: 27 px).
int PointsToPixels(int points, double dpi);
// The environment link's font for a display of the given vertical dpi.
QFont AboutEnvironmentFont(double dpi);

} // namespace stations
