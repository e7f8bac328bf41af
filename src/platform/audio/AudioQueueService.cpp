/*
 * Implements the PCM stream reader and the OpenAL output queue declared alongside. StreamFile
 * wraps an AudioFile, treats each 16-bit frame as one packet, and tracks its read position so it
 * seeks only when asked for something other than the next packet. OutputQueue owns one context and
 * one source; every buffer it allocates is a Slot that pairs caller-visible memory with an OpenAL
 * buffer name. enqueueBuffer uploads and queues data on the source, and service, run by a
 * repeating timer on the creating thread's run loop, unqueues finished buffers, hands them to the
 * output callback and restarts a starved source. The alive_ token lets posted notifications and
 * callbacks notice that the queue was destroyed.
 */
#include "platform/audio/AudioQueueService.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace platform::audio {

// ---------------------------------------------------------------- StreamFile

std::unique_ptr<StreamFile> StreamFile::open(std::string const& path, int* status) {
    std::string error;
    auto file = AudioFile::open(path, &error);
    if (!file) {
        if (status) *status = kAudioFileNotOpen;
        return nullptr;
    }
    std::unique_ptr<StreamFile> stream(new StreamFile);
    AudioFormat const& f = file->format();
    stream->format_.sampleRate = f.sampleRate;
    stream->format_.channels = f.channels;
    // One frame per packet, so packet counts and frame counts are the same number; a stereo packet
    // is 2 x 2 = 4 bytes.
    stream->format_.framesPerPacket = 1;
    stream->format_.bytesPerPacket = 2 * f.channels;
    // Taken from the header and possibly an estimate, so the real end shows up as readFrames
    // returning 0 rather than at this count.
    stream->packets_ = f.frames;
    stream->file_ = std::move(file);
    if (status) *status = kAudioNoError;
    return stream;
}

int StreamFile::readPackets(int64_t startPacket, uint32_t* ioPackets, void* out, uint32_t* outBytes,
                            PacketDescription* descriptions) {
    // Kept before zeroing, because *ioPackets is both the request and the result.
    uint32_t const wanted = *ioPackets;
    *ioPackets = 0;
    *outBytes = 0;
    if (startPacket < 0) return kAudioFileReadError;
    // position_ mirrors the file's read position, so sequential reads skip the seek.
    if (startPacket != position_) {
        if (!file_->seek(startPacket)) {
            // Past the end: nothing to read there.
            if (startPacket >= packets_) return kAudioNoError;
            return kAudioFileReadError;
        }
        position_ = startPacket;
    }
    // Because a packet is one frame, the requested packet count is passed straight through as a
    // frame count.
    int64_t n = file_->readFrames(static_cast<int16_t*>(out), wanted);
    // On a read error position_ is left alone and both outputs stay 0.
    if (n < 0) return kAudioFileReadError;
    position_ += n;
    *ioPackets = uint32_t(n);
    *outBytes = uint32_t(n) * format_.bytesPerPacket;
    if (descriptions)
        for (uint32_t i = 0; i < uint32_t(n); ++i)
            descriptions[i] = PacketDescription{int64_t(i) * format_.bytesPerPacket, format_.bytesPerPacket};
    return kAudioNoError;
}

// --------------------------------------------------------------- OutputQueue

namespace {
// Every live queue, for interruptions (main thread only). Never destroyed:
// queues of process-wide singletons go away after other statics at exit.
std::set<OutputQueue*>& liveQueues() {
    static auto* queues = new std::set<OutputQueue*>;
    return *queues;
}
}  // namespace

void OutputQueue::interruptAll() {
    // pause leaves the set unchanged, so iterating it here is sound; running_ stays true, and only
    // start resumes playback.
    for (OutputQueue* queue : liveQueues()) queue->pause();
}

// Slots are heap-allocated, so the QueueBuffer pointers handed out stay valid when slots_
// reallocates; enqueued mirrors whether alBuffer is on the source's queue.
struct OutputQueue::Slot {
    QueueBuffer buffer;
    std::vector<unsigned char> data;
    std::vector<PacketDescription> descriptions;
    ALuint alBuffer = 0;
    bool enqueued = false;
};

std::unique_ptr<OutputQueue> OutputQueue::create(StreamFormat const& format, OutputCallback output,
                                                 RunningCallback running, int* status) {
    // Returning null destroys the partly built queue, and its destructor releases whatever context
    // or source had been made.
    auto fail = [&](int code) {
        if (status) *status = code;
        return std::unique_ptr<OutputQueue>();
    };
    // Only mono and stereo are accepted because alFormat_ maps just to MONO16 and STEREO16.
    if (format.channels < 1 || format.channels > 2 || format.sampleRate <= 0) return fail(kAudioQueueNoDevice);
    std::unique_ptr<OutputQueue> queue(new OutputQueue);
    queue->device_ = acquireDevice();
    if (!queue->device_) return fail(kAudioQueueNoDevice);
    queue->context_ = queue->device_->createContext();
    if (!queue->context_) return fail(kAudioQueueNoDevice);
    {
        ContextScope scope(queue->context_);
        // Clears any stale error so the check below sees only alGenSources.
        alGetError();
        alGenSources(1, &queue->source_);
        if (alGetError() != AL_NO_ERROR) {
            // Zeroed so the destructor does not delete a name that was never generated.
            queue->source_ = 0;
            return fail(kAudioQueueNoDevice);
        }
        // Music plays straight, not placed in space.
        alSourcei(queue->source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(queue->source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(queue->source_, AL_GAIN, 1.0f);
    }
    queue->format_ = format;
    queue->alFormat_ = format.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    queue->output_ = std::move(output);
    queue->runningCallback_ = std::move(running);

    // Serviced on the run loop of the creating thread, once it runs.
    queue->loop_ = &ns::RunLoop::current();
    // Registered so interruptAll can pause it; the destructor removes it before anything else.
    liveQueues().insert(queue.get());
    if (status) *status = kAudioNoError;
    return queue;
}

OutputQueue::~OutputQueue() {
    liveQueues().erase(this);
    // Stops the repeating timer, whose closure captures this, from firing after destruction.
    if (timer_) timer_->invalidate();
    hold_.drop();
    if (context_) {
        ContextScope scope(context_);
        if (source_) {
            alSourceStop(source_);
            // Detaches all queued buffers, since OpenAL will not delete a buffer still attached to
            // a source.
            alSourcei(source_, AL_BUFFER, 0);
            alDeleteSources(1, &source_);
        }
        for (auto& slot : slots_)
            if (slot->alBuffer) alDeleteBuffers(1, &slot->alBuffer);
    }
    if (context_) {
        // The context must not be current when it is destroyed.
        if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
}

OutputQueue::Slot* OutputQueue::slotOf(QueueBuffer* buffer) {
    for (auto& slot : slots_)
        if (&slot->buffer == buffer) return slot.get();
    return nullptr;
}

int OutputQueue::allocateBuffer(uint32_t bytes, uint32_t descriptions, QueueBuffer** out) {
    *out = nullptr;
    if (bytes == 0) return kAudioQueueInvalidBuffer;
    auto slot = std::make_unique<Slot>();
    {
        ContextScope scope(context_);
        alGetError();
        alGenBuffers(1, &slot->alBuffer);
        // On failure the slot is dropped and *out stays null.
        if (alGetError() != AL_NO_ERROR) return kAudioQueueInvalidBuffer;
    }
    slot->data.resize(bytes);
    slot->descriptions.resize(descriptions);
    slot->buffer.audioData = slot->data.data();
    slot->buffer.audioDataBytesCapacity = bytes;
    slot->buffer.packetDescriptions = descriptions ? slot->descriptions.data() : nullptr;
    slot->buffer.packetDescriptionCapacity = descriptions;
    *out = &slot->buffer;
    slots_.push_back(std::move(slot));
    return kAudioNoError;
}

int OutputQueue::freeBuffer(QueueBuffer* buffer) {
    auto it = std::find_if(slots_.begin(), slots_.end(), [&](auto const& s) { return &s->buffer == buffer; });
    if (it == slots_.end()) return kAudioQueueInvalidBuffer;
    ContextScope scope(context_);
    if ((*it)->enqueued) {
        // Freeing a queued buffer takes the whole queue off the source first.
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        // Detaching empties the source's whole queue, so every slot is marked unqueued, and none
        // of them reaches the output callback.
        for (auto& slot : slots_) slot->enqueued = false;
    }
    alDeleteBuffers(1, &(*it)->alBuffer);
    slots_.erase(it);
    return kAudioNoError;
}

int OutputQueue::enqueueBuffer(QueueBuffer* buffer) {
    Slot* slot = slotOf(buffer);
    if (!slot) return kAudioQueueInvalidBuffer;
    if (slot->enqueued) return kAudioQueueBufferInUse;
    uint32_t frameBytes = 2 * format_.channels;
    // Rounds down to whole frames and never past capacity: in stereo (4-byte frames), 1023
    // declared bytes upload 1020.
    uint32_t bytes = std::min(buffer->audioDataByteSize, buffer->audioDataBytesCapacity) / frameBytes * frameBytes;
    // Also hit when less than one whole frame was written.
    if (bytes == 0) return kAudioQueueBufferEmpty;
    ContextScope scope(context_);
    alGetError();
    alBufferData(slot->alBuffer, alFormat_, buffer->audioData, ALsizei(bytes), ALsizei(format_.sampleRate));
    alSourceQueueBuffers(source_, 1, &slot->alBuffer);
    // One check covers both the upload and the queueing; on error the slot stays unqueued.
    if (alGetError() != AL_NO_ERROR) return kAudioQueueInvalidBuffer;
    slot->enqueued = true;
    // Before start, or while paused, the buffer waits on the source until start plays it.
    if (running_ && !paused_) playIfQueued();
    return kAudioNoError;
}

// PCM has no cookie; anything passed is ignored.
int OutputQueue::setMagicCookie(void const*, size_t) { return kAudioNoError; }

void OutputQueue::playIfQueued() {
    ContextScope scope(context_);
    ALint state = AL_STOPPED, queued = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    // Covers both a paused source and one that stopped after running out of buffers.
    if (state != AL_PLAYING && queued > 0) alSourcePlay(source_);
}

int OutputQueue::start() {
    paused_ = false;
    setRunning(true);
    updateHold();  // before the source plays: the device runs by then
    // Does nothing if a live timer already services the queue.
    scheduleService();
    playIfQueued();
    return kAudioNoError;
}

int OutputQueue::pause() {
    paused_ = true;
    {
        ContextScope scope(context_);
        alSourcePause(source_);
    }
    updateHold();
    return kAudioNoError;
}

// The flag is ignored: every stop is immediate.
int OutputQueue::stop(bool) {
    // Buffers still queued are dropped unplayed, without a callback.
    {
        ContextScope scope(context_);
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
    }
    for (auto& slot : slots_) slot->enqueued = false;
    paused_ = false;
    // Only a real change posts the running notification, and stop then releases the device hold.
    setRunning(false);
    updateHold();
    return kAudioNoError;
}

void OutputQueue::updateHold() {
    if (running_ && !paused_)
        hold_.take(device_);
    else
        hold_.drop();
}

void OutputQueue::scheduleService() {
    if (timer_ && timer_->isValid()) return;
    ns::Timer* timer = ns::Timer::timerWithInterval(
        kServiceInterval, [this](ns::Timer*) { service(); }, true);
    timer_ = ns::Ref<ns::Timer>(timer);
    loop_->addTimer(timer);
}

bool OutputQueue::isServiced() const { return timer_ && timer_->isValid(); }

void OutputQueue::setRunning(bool running) {
    if (running_ == running) return;
    running_ = running;
    // alive_ dies with the queue, so the posted block skips the callback if the queue is gone by
    // then.
    std::weak_ptr<int> alive = alive_;
    loop_->perform([this, alive, running] {
        if (alive.lock() && runningCallback_) runningCallback_(running);
    });
}

void OutputQueue::setVolume(float volume) {
    // Zero, negatives and NaN all become 0; there is no upper limit.
    if (!(volume > 0.0f)) volume = 0.0f;   // also catches NaN
    volume_ = volume;
    ContextScope scope(context_);
    alSourcef(source_, AL_GAIN, volume);
}

void OutputQueue::service() {
    // Finished slots are collected first and handed back outside the context scope, since
    // callbacks may enqueue or free buffers and change slots_.
    std::vector<Slot*> done;
    ALint processed = 0;
    {
        ContextScope scope(context_);
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        for (ALint i = 0; i < processed; ++i) {
            ALuint name = 0;
            alSourceUnqueueBuffers(source_, 1, &name);
            for (auto& slot : slots_)
                if (slot->alBuffer == name) {
                    slot->enqueued = false;
                    done.push_back(slot.get());
                }
        }
    }
    std::weak_ptr<int> alive = alive_;
    for (Slot* slot : done) {
        if (!alive.lock()) return;   // the callback destroyed the queue
        // Rechecked against the live slots so that a buffer freed by an earlier callback is not
        // handed back.
        if (slotOf(&slot->buffer) && output_) output_(&slot->buffer);
    }
    if (!alive.lock()) return;
    // While stopped or paused, the timer keeps running as long as buffers were handed back on this
    // tick, and stops on the first tick with none.
    if (running_ && !paused_) {
        playIfQueued();
    } else if (processed == 0 && timer_) {
        // Paused or stopped with nothing left to hand back: nothing to do
        // until the queue starts again.
        timer_->invalidate();
        timer_ = nullptr;
    }
}

size_t OutputQueue::queuedBufferCount() const {
    return size_t(std::count_if(slots_.begin(), slots_.end(), [](auto const& s) { return s->enqueued; }));
}

}  // namespace platform::audio
