// A local Icecast server with a live 430.7 Hz sine on /sine.mp3, as a process of its own that
// the display test and the program benchmark script (bench/visual) both start. Prints the
// listener URL on one line, then serves until SIGTERM, its parent's death, or five minutes at
// most.

#include "IcecastServer.h"
#include "LiveSource.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <sys/prctl.h>

int main() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A polite signal instead of the SIGKILL the harness asks for, so that Icecast and ffmpeg
    // are stopped by their owners here rather than left behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    try {
        testsupport::IcecastServer icecast;
        testsupport::LiveSource source(icecast, "/sine.mp3");
        std::printf("%s\n", source.url().c_str());
        std::fflush(stdout);
        const timespec lifetime{300, 0};
        sigtimedwait(&stopSignals, nullptr, &lifetime);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sine station: %s\n", e.what());
        return 1;
    }
    return 0;
}
