// One streamed music file, played in a loop through an AudioQueue, with
// linear fades driven by a 0.033 s timer on the main run loop.
//
// Played while output is held back (the program's start), a track that is
// not open yet counts as playing at once but opens its file and queue when
// output is released, and the fade-in asked for runs whole from then on.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/audio/AudioQueueService.h"
#include "platform/foundation/Ref.h"
#include "sound/AudioQueue.h"

namespace ns {
class Timer;
}

namespace Zentor {

class MusicTrack;

// Told when a track's fade ends or it pauses or stops. Default bodies are empty.
class MusicTrackObserver {
public:
    virtual ~MusicTrackObserver() = default;
    virtual void musicTrackFadedIn(MusicTrack&) {}
    virtual void musicTrackFadedOut(MusicTrack&) {}
    virtual void musicTrackPaused(MusicTrack&) {}
    virtual void musicTrackStopped(MusicTrack&) {}
};

// Buffer sizing: bytes per buffer and packets per read for `seconds` of
// audio, between 0x4000 and 0x50000 bytes. A maximum packet size of 0 (an
// unusable file) gives no packets to read rather than a division by zero.
void calculateBufferSize(platform::audio::StreamFormat const& desc, unsigned long maxPacketSize, double seconds,
                         unsigned long* bufferSize, unsigned long* packetsToRead);

class MusicTrack : public AudioQueueSource {
public:
    static constexpr double FADE_INTERVAL = 0.033;
    static constexpr unsigned long BUFFER_COUNT = 5;

    explicit MusicTrack(std::string const& path);
    ~MusicTrack() override;
    MusicTrack(MusicTrack const&) = delete;
    MusicTrack& operator=(MusicTrack const&) = delete;

    // Throw std::runtime_error("Cannot open music file") when the file
    // cannot be opened, "Cannot open audio output" when the output cannot
    // take it (no device, or more than two channels), and "Error reading
    // file packets" when priming fails.
    void play();
    void pause();
    void stop();
    void fadeIn(float seconds);
    void fadeOut(float seconds);
    void setVolume(float v);
    float getVolume() const { return volume; }

    void addObserver(MusicTrackObserver* observer) { observers.insert(observer); }
    void removeObserver(MusicTrackObserver* observer) { observers.erase(observer); }
    void close();

    // Told when a start that waited for output fails (the exceptions play()
    // throws); the track is closed by then. Without a handler the track logs
    // the failure.
    using StartFailureHandler = std::function<void(MusicTrack&, std::exception const&)>;
    void setStartFailureHandler(StartFailureHandler handler) { startFailureHandler = std::move(handler); }
    // Playing, waiting for output to open.
    bool isWaitingForOutput() const { return waitingForOutput; }

    // AudioQueueSource
    void playbackStarted() override;
    void playbackEnded() override;
    bool hasData() const override { return playing; }
    void getAudioData(AudioQueueBuffer* buffer) override;
    void bufferReturnedIdle(AudioQueueBuffer* buffer) override;

    // Bookkeeping, for the engine, the session manager and tests.
    std::string const& getPath() const { return path; }
    bool isFading() const { return fading; }
    float getFadeRate() const { return fadeRate; }
    bool isOpen() const { return audioQueue != nullptr; }
    float getQueueVolume() const;
    int64_t getReadPacket() const { return readPacket; }
    int64_t getPlayedPacket() const { return playedPacket; }
    int64_t getPacketCount() const { return packetCount; }
    unsigned long getBufferSize() const { return bufferSize; }
    unsigned long getPacketsPerRead() const { return packetsPerRead; }
    AudioQueue* getAudioQueue() const { return audioQueue.get(); }

private:
    void init();
    void createBuffers();
    void destroyBuffers();
    void fade(float dt);
    void fadedIn();
    void fadedOut();
    void createTimer();
    void destroyTimer();
    template <class F> void notify(F call);
    // While output is held back: plays (fades in over `seconds`) once it is
    // released. Returns false (and does nothing) when output is not held back
    // or the track is open already.
    bool waitForOutput(float seconds);
    void startAfterOutput();

    std::string path;                    // the file, opened on first play
    float volume = 1.0f;
    bool playing = false;                // the queue refills only while true ("has data")
    bool fading = false;
    float fadeRate = 0.0f;
    ns::Ref<ns::Timer> timer;
    std::set<MusicTrackObserver*> observers;   // not owned
    std::unique_ptr<AudioQueue> audioQueue;
    std::unique_ptr<platform::audio::StreamFile> file;
    unsigned long bufferSize = 0;
    int64_t readPacket = 0;
    int64_t playedPacket = 0;
    int64_t packetCount = 0;
    unsigned long packetsPerRead = 0;
    bool waitingForOutput = false;
    float waitingFade = 0.0f;
    StartFailureHandler startFailureHandler;
    std::shared_ptr<int> alive = std::make_shared<int>(0);  // for what waits for output
};

}  // namespace Zentor
