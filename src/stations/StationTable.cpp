/*
 * Builds the text for a playlist row according to its kind.
 */
#include "StationTable.h"

namespace stations {

QString StationListText(const StationRow& row) {
    switch (row.kind) {
    case RowKind::Station:
        return QString::fromUtf8(row.url) + QLatin1Char('\n') + QString::fromUtf8(row.name);
    case RowKind::Blank:
        return QString();
    case RowKind::End:
        break;
    }
    // Outside the switch, so every path returns.
    return QStringLiteral("\n");
}

} // namespace stations
