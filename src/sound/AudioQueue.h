// A streamed output queue fed by an AudioQueueSource (a music track), over
// the platform stand-in platform::audio::OutputQueue.
#pragma once

#include <memory>
#include <vector>

#include "platform/audio/AudioQueueService.h"

namespace Zentor {

using AudioQueueBuffer = platform::audio::QueueBuffer;

// What an AudioQueue is fed by.
class AudioQueueSource {
public:
    virtual ~AudioQueueSource() = default;
    virtual void playbackStarted() = 0;
    virtual void playbackEnded() = 0;
    virtual bool hasData() const = 0;
    // Fills the buffer (data, byte size, packet count). May throw.
    virtual void getAudioData(AudioQueueBuffer* buffer) = 0;
    // A played buffer came back while the source had no data: it waits idle
    // (and is filled again on play), but what it held has been heard.
    virtual void bufferReturnedIdle(AudioQueueBuffer* buffer) {}
};

class AudioQueue {
public:
    // Throws std::runtime_error("Cannot open audio output") when no output
    // device or context is available.
    explicit AudioQueue(platform::audio::StreamFormat const& format);
    ~AudioQueue();
    AudioQueue(AudioQueue const&) = delete;
    AudioQueue& operator=(AudioQueue const&) = delete;

    // Allocates `count` buffers and primes each while the source has data.
    // Returns the first error code (then fewer buffers exist).
    int addBuffers(unsigned long count, unsigned long size, unsigned long descriptions);
    void removeAllBuffers();
    // Fills and enqueues the buffers that came back while the source had no
    // data (a paused track), so that a resumed track has all its buffers.
    void refillIdleBuffers();

    void start();
    void pause();
    void stop(bool immediately);
    void setVolume(float volume);
    float getVolume() const;
    void setMagicCookie(std::vector<unsigned char> const& cookie);

    void setSource(AudioQueueSource* s) { source = s; }
    AudioQueueSource* getSource() const { return source; }
    size_t bufferCount() const { return buffers.size(); }
    size_t idleBufferCount() const { return idle.size(); }
    platform::audio::OutputQueue& platformQueue() { return *queue; }

private:
    void output(AudioQueueBuffer* buffer);
    void runningChanged(bool running);
    // Fills and enqueues one buffer; false (and the buffer goes idle) when
    // the source has no data or its read failed.
    bool fill(AudioQueueBuffer* buffer);

    std::unique_ptr<platform::audio::OutputQueue> queue;
    std::vector<AudioQueueBuffer*> buffers;
    std::vector<AudioQueueBuffer*> idle;      // returned buffers waiting for data
    AudioQueueSource* source = nullptr;       // not owned
};

}  // namespace Zentor
