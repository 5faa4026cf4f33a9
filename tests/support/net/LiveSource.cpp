/*
 * Keeps one ffmpeg process feeding a generated signal to an Icecast mount, and counts it as
 * started only once the server lists that mount. start() builds the command line, launches it and
 * polls the server, launching again if ffmpeg exits early. stop() ends the process alone, so the
 * mount can stay listed for a while, which is why start() first waits for the old listing to go.
 */
#include "LiveSource.h"

#include "IcecastServer.h"

#include <stdexcept>
#include <thread>

namespace testsupport {

LiveSource::LiveSource(IcecastServer& server, std::string mount, LiveSourceOptions options)
    : server_(server), mount_(NormalizeMount(mount)), options_(std::move(options)) {
    if (options_.startNow) {
        start();
    }
}

LiveSource::~LiveSource() {
    stop();
}

void LiveSource::start() {
    if (process_.running()) {
        return;
    }
    // One deadline covers both the wait for the old listing and all attempts: with 20 s, a wait of
    // 5 s leaves 15 s for ffmpeg.
    auto deadline = std::chrono::steady_clock::now() + options_.listedTimeout;
    // A listing left from a previous source would pass for this one.
    server_.waitForMountGone(mount_, options_.listedTimeout);
    std::string lastMessages;
    // Icecast refuses a source while it still holds the previous one on this mount (it
    // notices a dead source connection only on its next write), so a refused start is retried.
    while (std::chrono::steady_clock::now() < deadline) {
        ProcessOptions po;
        po.argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re"};
        auto append = [&](const std::vector<std::string>& more) {
            po.argv.insert(po.argv.end(), more.begin(), more.end());
        };
        if (options_.wave.empty())
            append(ToneInputArgs(options_.tone));
        else
            append({"-f", "lavfi", "-i", "aevalsrc=" + options_.wave + ":s=44100:c=stereo"});
        append({"-map_metadata", "-1"});
        append(EncoderArgs(options_.format));
        if (!options_.title.empty()) {
            append({"-metadata", "title=" + options_.title});
        }
        append({"-content_type", ContentTypeOf(options_.format), "-ice_name", "Test tone",
                server_.sourceUrl(mount_)});
        po.stdoutMode = Output::Discard;
        po.stderrMode = Output::Capture;
        process_ = Process(std::move(po));
        while (std::chrono::steady_clock::now() < deadline && process_.running()) {
            if (server_.isMountListed(mount_)) {
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        // Read before the next attempt replaces process_, so the exception carries the messages of
        // the last ffmpeg that ran.
        lastMessages = process_.stderrText();
        // Still running here means the deadline has passed, so there is no retry; an ffmpeg that
        // exited by itself is launched again after a pause.
        if (process_.running()) {
            break;
        }
        std::this_thread::sleep_for(200ms);
    }
    process_.stop();
    throw std::runtime_error("LiveSource: mount " + mount_ + " not listed in time; ffmpeg: " +
                             lastMessages + "; icecast log: " + server_.errorLog());
}

void LiveSource::stop() {
    process_.stop();
}

void LiveSource::restart() {
    stop();
    start();
}

bool LiveSource::running() {
    return process_.running();
}

std::string LiveSource::url() const {
    return server_.url(mount_);
}

} // namespace testsupport
