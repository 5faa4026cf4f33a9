#pragma once
// What plays, beyond the status line's fixed text: the stream's own title, for the status
// line's tooltip and the media-player metadata. UI thread only.

#include <QObject>
#include <QString>
#include <QTimer>

namespace app {

// The title the station sends (ICY StreamTitle or Ogg comments) while CurrentStream is
// playing, paused or stalled; empty otherwise.
QString CurrentStreamTitle();

// Keeps StatusLine's tooltip on CurrentStreamTitle(). The engine posts nothing into the
// windows, so this looks a few times a second.
class StatusLineTooltip : public QObject {
    Q_OBJECT
  public:
    StatusLineTooltip();

  private:
    void refresh();
    QTimer poll_;
};

} // namespace app
