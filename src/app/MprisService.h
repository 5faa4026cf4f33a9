#pragma once
// The player on the session bus as an MPRIS2 media player, so that media keys and the
// desktop's media controls reach it. Its transport methods run the same operations as the
// "Play", "Pause" and "Stop" links, on the UI thread. Without a session bus nothing happens.

#include <QString>
#include <memory>

namespace app {

class MprisPlayer;
class NowPlayingWatch;

// Owns the bus registration; destroying it leaves the bus.
class MprisService {
  public:
    ~MprisService();
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    // nullptr when there is no session bus or the name is taken. The watch must outlive the
    // service; its looks at the player drive the bus's change signals.
    static std::unique_ptr<MprisService> Start(const NowPlayingWatch& watch);

  private:
    explicit MprisService(const NowPlayingWatch& watch);
    std::unique_ptr<MprisPlayer> player_;
};

// The name of what plays, as the status line shows it: the source between the station line's
// fixed pieces, or the whole line (a local file's tag line); empty before anything played.
QString SourceNameFromStatusLine(const QString& statusLine);

} // namespace app
