// The engine's public calls: a registry of streams by handle, the mixer and the output.
//
// Lifetime: the registry holds each stream by shared_ptr; a call looks its handle up under a
// short lock and keeps its own reference, so a stream freed meanwhile stays valid memory and
// only answers "freed". The output callback never sees the registry: it reaches streams
// through the mixer's slots, and a stream leaves its slot before it is released.

#include "Engine.h"

#include "AudioOutput.h"
#include "EngineExtras.h"
#include "Mixer.h"
#include "Stream.h"
#include "UrlPolicy.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

using engine::Stream;
using Clock = std::chrono::steady_clock;

// The longest a stream creation blocks its caller, connection and first audio included.
constexpr std::chrono::milliseconds kOpenBound{4900};
// How long BASS_StreamFree waits for the stream's thread before leaving the join for later
// (a thread stuck in a call FFmpeg cannot interrupt, such as a name lookup).
constexpr std::chrono::milliseconds kFreeWait{500};

struct Engine {
    std::mutex lifecycle; // BASS_Init / BASS_Free
    std::mutex registry;  // everything below
    bool initialised = false;
    StreamHandle lastHandle = 0;
    std::unordered_map<StreamHandle, std::shared_ptr<Stream>> streams;
    // Streams whose thread may still run: opens that failed or timed out, frees that did not
    // finish in time. Joined once finished, and always by BASS_Free.
    std::vector<std::shared_ptr<Stream>> retired;
    engine::Mixer mixer;
    std::unique_ptr<engine::AudioOutput> output;

    ~Engine() { shutDown(); }

    std::shared_ptr<Stream> find(StreamHandle handle) {
        if (handle == 0)
            return nullptr;
        std::lock_guard lock(registry);
        const auto it = streams.find(handle);
        return it == streams.end() ? nullptr : it->second;
    }

    void reapRetired() {
        std::vector<std::shared_ptr<Stream>> finished;
        {
            std::lock_guard lock(registry);
            const auto end = std::stable_partition(
                retired.begin(), retired.end(), [](const auto& s) { return !s->threadFinished(); });
            std::move(end, retired.end(), std::back_inserter(finished));
            retired.erase(end, retired.end());
        }
        for (auto& stream : finished)
            stream->joinThread();
    }

    void shutDown() {
        std::unordered_map<StreamHandle, std::shared_ptr<Stream>> open;
        std::vector<std::shared_ptr<Stream>> left;
        {
            std::lock_guard lock(registry);
            initialised = false;
            open.swap(streams);
            left.swap(retired);
        }
        for (auto& [handle, stream] : open) {
            mixer.remove(stream.get());
            stream->release(std::chrono::milliseconds(0));
        }
        // Opens still under way are told to give up too, so that they end at once rather
        // than at their deadline.
        for (auto& stream : left)
            stream->release(std::chrono::milliseconds(0));
        for (auto& [handle, stream] : open)
            stream->joinThread();
        for (auto& stream : left)
            stream->joinThread();
        if (output)
            output->stop();
        output.reset();
    }

    StreamHandle create(Stream::Kind kind, std::string location) {
        reapRetired();
        const Clock::time_point deadline = Clock::now() + kOpenBound;
        auto stream = std::make_shared<Stream>(kind, std::move(location));
        {
            std::lock_guard lock(registry);
            if (!initialised)
                return 0;
            // Until it is published the stream counts as retired, so that a BASS_Free on
            // another thread meanwhile still stops and joins it.
            retired.push_back(stream);
            stream->start(deadline);
        }
        if (!stream->waitOpened(deadline))
            return 0;
        std::lock_guard lock(registry);
        const auto it = std::find(retired.begin(), retired.end(), stream);
        if (!initialised || it == retired.end() || lastHandle == UINT32_MAX ||
            !mixer.add(stream.get())) {
            stream->release(std::chrono::milliseconds(0));
            return 0;
        }
        retired.erase(it);
        const StreamHandle handle = ++lastHandle;
        streams.emplace(handle, std::move(stream));
        return handle;
    }
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

} // namespace

bool BASS_Init(int device, std::uint32_t, std::uint32_t, void*, const void*) {
    Engine& e = TheEngine();
    std::lock_guard life(e.lifecycle);
    {
        std::lock_guard lock(e.registry);
        if (e.initialised)
            return false;
    }
    // The program reports nothing: the libraries' own messages stay silent too.
    av_log_set_level(AV_LOG_QUIET);
    avformat_network_init();
    // Device 0 is "no sound": the clocked silent output, as on a machine without a device.
    std::unique_ptr<engine::AudioOutput> output;
    if (device != 0)
        output = engine::OpenSdlOutput(e.mixer);
    if (!output)
        output = engine::OpenSilentOutput(e.mixer);
    std::lock_guard lock(e.registry);
    e.output = std::move(output);
    e.initialised = true;
    return true;
}

bool BASS_Free() {
    Engine& e = TheEngine();
    std::lock_guard life(e.lifecycle);
    {
        std::lock_guard lock(e.registry);
        if (!e.initialised)
            return false;
    }
    e.shutDown();
    return true;
}

bool BASS_SetVolume(float volume) {
    if (!(volume >= 0.0f)) // also NaN
        volume = 0.0f;
    TheEngine().mixer.setVolume(std::min(volume, 1.0f));
    return true;
}

StreamHandle BASS_StreamCreateURL(const char* url, std::uint32_t offset, std::uint32_t,
                                  DownloadProc*, void*) {
    if (!url || offset != 0 || !engine::IsAllowedStreamUrl(url))
        return 0;
    return TheEngine().create(Stream::Kind::Url, url);
}

StreamHandle BASS_StreamCreateFile(bool mem, const void* file, std::uint64_t offset,
                                   std::uint64_t length, std::uint32_t) {
    if (mem || !file || offset != 0 || length != 0)
        return 0;
    const char* path = static_cast<const char*>(file);
    if (*path == '\0')
        return 0;
    return TheEngine().create(Stream::Kind::File, path);
}

bool BASS_StreamFree(StreamHandle handle) {
    Engine& e = TheEngine();
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(e.registry);
        const auto it = e.streams.find(handle);
        if (it == e.streams.end())
            return false;
        stream = std::move(it->second);
        e.streams.erase(it);
    }
    e.mixer.remove(stream.get());
    if (!stream->release(kFreeWait)) {
        std::lock_guard lock(e.registry);
        e.retired.push_back(std::move(stream));
    }
    return true;
}

bool BASS_ChannelPlay(StreamHandle handle, bool restart) {
    const auto stream = TheEngine().find(handle);
    return stream && stream->play(restart);
}

bool BASS_ChannelPause(StreamHandle handle) {
    const auto stream = TheEngine().find(handle);
    return stream && stream->pause();
}

bool BASS_ChannelStop(StreamHandle handle) {
    const auto stream = TheEngine().find(handle);
    return stream && stream->stop();
}

bool BASS_ChannelSetPosition(StreamHandle handle, std::uint64_t pos, std::uint32_t mode) {
    if (pos != 0 || mode != BASS_POS_BYTE)
        return false;
    const auto stream = TheEngine().find(handle);
    return stream && stream->rewind();
}

std::int32_t BASS_ChannelGetData(StreamHandle handle, void* buffer, std::uint32_t length) {
    if (!buffer || length != BASS_DATA_FFT2048)
        return -1;
    const auto stream = TheEngine().find(handle);
    float magnitudes[engine::Spectrum::kBins];
    if (!stream || !stream->spectrum(magnitudes))
        return -1;
    std::memcpy(buffer, magnitudes, sizeof magnitudes);
    return static_cast<std::int32_t>(sizeof magnitudes);
}

std::uint32_t BASS_ChannelIsActive(StreamHandle handle) {
    const auto stream = TheEngine().find(handle);
    if (!stream)
        return BASS_ACTIVE_STOPPED;
    switch (stream->state()) {
    case Stream::Playing:
        return stream->stalled() ? BASS_ACTIVE_STALLED : BASS_ACTIVE_PLAYING;
    case Stream::Paused:
        return BASS_ACTIVE_PAUSED;
    default:
        return BASS_ACTIVE_STOPPED;
    }
}

std::uint32_t BASS_ChannelGetLevel(StreamHandle handle) {
    const auto stream = TheEngine().find(handle);
    std::uint32_t level = 0;
    if (!stream || !stream->level(level))
        return 0;
    return level;
}

namespace engine {

bool UsingDeviceOutput() {
    Engine& e = TheEngine();
    std::lock_guard lock(e.registry);
    return e.output && e.output->isDevice();
}

std::uint64_t OutputFrames(StreamHandle handle) {
    const auto stream = TheEngine().find(handle);
    return stream ? stream->framesOutput() : 0;
}

std::string StreamTitle(StreamHandle handle) {
    const auto stream = TheEngine().find(handle);
    return stream ? stream->title() : std::string();
}

std::uint64_t ReconnectCount(StreamHandle handle) {
    const auto stream = TheEngine().find(handle);
    return stream ? stream->reconnects() : 0;
}

std::uint64_t LastSeamRepeatFrames(StreamHandle handle) {
    const auto stream = TheEngine().find(handle);
    return stream ? stream->lastSeamRepeat() : 0;
}

} // namespace engine
