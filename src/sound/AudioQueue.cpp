/*
 * Feeds a platform output queue from an AudioQueueSource. addBuffers allocates buffers and primes
 * them, the queue's output callback refills each played buffer and enqueues it again, and buffers
 * that cannot be filled wait in idle until refillIdleBuffers or the next callback. buffers lists
 * every allocated buffer; idle is a subset of it. The running callback tells the source when
 * playback starts and ends.
 */
#include "sound/AudioQueue.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "platform/foundation/Log.h"

namespace Zentor {

AudioQueue::AudioQueue(platform::audio::StreamFormat const& format) {
    int status = 0;
    // Both callbacks capture this and lead into output() and runningChanged(). The status written
    // through the pointer is not examined; only a null queue counts as failure.
    queue = platform::audio::OutputQueue::create(
        format, [this](AudioQueueBuffer* b) { output(b); }, [this](bool running) { runningChanged(running); },
        &status);
    if (!queue) throw std::runtime_error("Cannot open audio output");
}

AudioQueue::~AudioQueue() {
    // Playback stops at once before the buffers are freed.
    queue->stop(true);
    removeAllBuffers();
}

bool AudioQueue::fill(AudioQueueBuffer* buffer) {
    if (!source || !source->hasData()) return false;
    try {
        source->getAudioData(buffer);
    } catch (std::exception const& e) {
        // A read error inside the queue's callback stays here: the buffer is
        // left idle and the track falls silent.
        ns::Log("Music streaming stopped: %@", e.what());
        return false;
    }
    // True only when the enqueue succeeds; on false the caller puts the buffer in idle.
    return queue->enqueueBuffer(buffer) == platform::audio::kAudioNoError;
}

int AudioQueue::addBuffers(unsigned long count, unsigned long size, unsigned long descriptions) {
    for (unsigned long i = 0; i < count; ++i) {
        AudioQueueBuffer* buffer = nullptr;
        int status = queue->allocateBuffer(uint32_t(size), uint32_t(descriptions), &buffer);
        // Buffers allocated before the failure stay in buffers. Example: count 3 with the second
        // allocation failing leaves one buffer and returns the error.
        if (status != platform::audio::kAudioNoError) return status;
        buffers.push_back(buffer);
        if (source && source->hasData()) {
            // Priming: a read error reaches the caller of play().
            source->getAudioData(buffer);
            if (queue->enqueueBuffer(buffer) != platform::audio::kAudioNoError) idle.push_back(buffer);
        } else {
            idle.push_back(buffer);
        }
    }
    return platform::audio::kAudioNoError;
}

void AudioQueue::removeAllBuffers() {
    for (AudioQueueBuffer* buffer : buffers) queue->freeBuffer(buffer);
    buffers.clear();
    idle.clear();
}

void AudioQueue::refillIdleBuffers() {
    std::vector<AudioQueueBuffer*> waiting;
    // On the first buffer that cannot be filled, it and every buffer after it go back to idle in
    // their order. Example: four waiting, the third fails, so idle holds the third and fourth.
    waiting.swap(idle);
    for (size_t i = 0; i < waiting.size(); ++i) {
        if (!fill(waiting[i])) {
            idle.insert(idle.end(), waiting.begin() + long(i), waiting.end());
            return;
        }
    }
}

void AudioQueue::output(AudioQueueBuffer* buffer) {
    // The source hears about a buffer whose contents were played before it goes idle for lack of
    // data.
    if (source && !source->hasData()) source->bufferReturnedIdle(buffer);
    if (!fill(buffer)) idle.push_back(buffer);
}

void AudioQueue::runningChanged(bool running) {
    if (!source) return;
    if (running)
        source->playbackStarted();
    else
        source->playbackEnded();
}

void AudioQueue::start() { queue->start(); }
void AudioQueue::pause() { queue->pause(); }
void AudioQueue::stop(bool immediately) {
    queue->stop(immediately);
    // Dropped buffers were never heard: they wait for data, counting nothing.
    idle = buffers;
    for (AudioQueueBuffer* buffer : buffers) {
        buffer->audioDataByteSize = 0;
        buffer->packetDescriptionCount = 0;
    }
}
void AudioQueue::setVolume(float volume) { queue->setVolume(volume); }
float AudioQueue::getVolume() const { return queue->getVolume(); }
void AudioQueue::setMagicCookie(std::vector<unsigned char> const& cookie) {
    // An empty cookie is not passed on.
    if (!cookie.empty()) queue->setMagicCookie(cookie.data(), cookie.size());
}

}  // namespace Zentor
