#pragma once
// What plays, beyond the status line's fixed text: the stream's own title, for the status
// line's tooltip and the media-player metadata. UI thread only.

#include <QObject>
#include <QString>
#include <QTimer>

namespace app {

// Looks at the engine a few times a second (the engine posts nothing into the windows):
// keeps the title the station sends (ICY StreamTitle or Ogg comments) while CurrentStream is
// playing, paused or stalled, empty otherwise, shows it as StatusLine's tooltip, and then
// tells whoever else shows the player's state to look again.
class NowPlayingWatch : public QObject {
    Q_OBJECT
  public:
    NowPlayingWatch();
    const QString& title() const { return title_; }

  signals:
    void polled();

  private:
    void refresh();
    QTimer poll_;
    QString title_;
};

} // namespace app
