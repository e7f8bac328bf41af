/*
 * Streams one music file through an audio queue in an endless loop and fades the queue's volume in
 * and out. init() opens the file, builds the queue and its buffers; getAudioData() refills
 * buffers, wrapping to the file's first packet at its end, while playedPacket and readPacket track
 * how far playback and reading have got. Fades run on a repeating main run-loop timer that moves
 * the queue volume by fadeRate every FADE_INTERVAL. While output is held back, a start is deferred
 * until it is released. Observers hear of fade ends, pauses and stops through a copy of their set.
 */
#include "sound/MusicTrack.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/audio/OutputDevice.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace Zentor {

namespace {
constexpr unsigned long kMaxBufferSize = 0x50000;
constexpr unsigned long kMinBufferSize = 0x4000;
}  // namespace

// Example: 44100 Hz, 1024 frames per packet, 0.5 s and a 1000-byte packet size give 21533 bytes,
// which lies inside both bounds, and 21 packets per read.
void calculateBufferSize(platform::audio::StreamFormat const& desc, unsigned long maxPacketSize, double seconds,
                         unsigned long* bufferSize, unsigned long* packetsToRead) {
    unsigned long size;
    if (desc.framesPerPacket != 0) {
        double bytes = (desc.sampleRate / desc.framesPerPacket * seconds) * double(maxPacketSize);
        // Anything above the maximum is cut to it below; this keeps the
        // conversion to an integer defined for absurd rates.
        if (!(bytes >= 0)) bytes = 0;
        if (bytes > double(kMaxBufferSize) && bytes > double(maxPacketSize)) bytes = double(kMaxBufferSize);
        // The value is capped at the largest 32-bit value before conversion, so the cast never
        // overflows.
        size = (unsigned long)uint32_t(bytes > 4294967295.0 ? 4294967295.0 : bytes);
    } else {
        size = std::max(kMaxBufferSize, maxPacketSize);
    }
    // A packet larger than the maximum keeps the size at the packet size, so one packet always
    // fits in a buffer.
    if (size > kMaxBufferSize && size > maxPacketSize)
        size = kMaxBufferSize;
    else if (size < kMinBufferSize)
        size = kMinBufferSize;
    *bufferSize = size;
    *packetsToRead = maxPacketSize ? size / maxPacketSize : 0;
}

MusicTrack::MusicTrack(std::string const& p) : path(p) {}

MusicTrack::~MusicTrack() { close(); }

template <class F> void MusicTrack::notify(F call) {
    // A copy: an observer may add or remove observers while being told.
    std::set<MusicTrackObserver*> const copy = observers;
    for (MusicTrackObserver* observer : copy) call(*observer);
}

void MusicTrack::init() {
    int status = 0;
    file = platform::audio::StreamFile::open(path, &status);
    // If opening fails, the track keeps no file or queue, so a later play() calls init() again.
    if (!file) throw std::runtime_error("Cannot open music file");
    platform::audio::StreamFormat format = file->dataFormat();
    packetCount = file->packetCount();
    try {
        audioQueue = std::make_unique<AudioQueue>(format);
    } catch (...) {
        // Dropping the file keeps the track fully unopened when the queue cannot be built.
        file.reset();
        throw;
    }
    audioQueue->setSource(this);
    audioQueue->setMagicCookie(file->magicCookie());
    // Reading and playback both restart at the file's first packet.
    readPacket = playedPacket = 0;
    try {
        createBuffers();
    } catch (...) {
        close();   // back to "created": the next play() starts over
        throw;
    }
}

void MusicTrack::createBuffers() {
    // Buffers are made once per queue; after destroyBuffers() the next call makes them again.
    if (!audioQueue || audioQueue->bufferCount() != 0) return;
    platform::audio::StreamFormat format = file->dataFormat();
    calculateBufferSize(format, file->maximumPacketSize(), 0.5, &bufferSize, &packetsPerRead);
    // playing is true only while addBuffers runs and is false afterwards, also when it throws.
    playing = true;
    try {
        audioQueue->addBuffers(BUFFER_COUNT, bufferSize, packetsPerRead);
    } catch (...) {
        playing = false;
        throw;
    }
    playing = false;
}

void MusicTrack::destroyBuffers() {
    if (!audioQueue || audioQueue->bufferCount() == 0) return;
    // Reading resumes where playback had got to, so packets that were queued but not heard are
    // read again.
    readPacket = playedPacket;
    audioQueue->removeAllBuffers();
}

void MusicTrack::getAudioData(AudioQueueBuffer* buffer) {
    // The buffer's previous packets count as played, wrapping to 0 at the file's packet count.
    playedPacket += buffer->packetDescriptionCount;
    if (playedPacket >= packetCount) playedPacket = 0;

    auto read = [&](int64_t from) {
        uint32_t packets = uint32_t(packetsPerRead), bytes = 0;
        // Packet descriptions are filled only if the buffer can hold packetsPerRead of them.
        platform::audio::PacketDescription* descriptions =
            buffer->packetDescriptionCapacity >= packets ? buffer->packetDescriptions : nullptr;
        if (file->readPackets(from, &packets, buffer->audioData, &bytes, descriptions) != 0)
            throw std::runtime_error("Error reading file packets");
        buffer->audioDataByteSize = bytes;
        buffer->packetDescriptionCount = packets;
        return packets;
    };
    uint32_t packets = read(readPacket);
    readPacket += packets;
    // Example: with 100 packets and readPacket at 100, the read returns 0 packets, so reading
    // restarts at 0 and 21 packets leave readPacket at 21. A file with no packets at all stops
    // playing.
    if (packets == 0) {
        // End of the file: loop back to its first packet.
        readPacket = 0;
        packets = read(0);
        readPacket += packets;
        if (packets == 0) playing = false;
    }
}

void MusicTrack::bufferReturnedIdle(AudioQueueBuffer* buffer) {
    playedPacket += buffer->packetDescriptionCount;
    if (playedPacket >= packetCount) playedPacket = 0;
    buffer->packetDescriptionCount = 0;
    buffer->audioDataByteSize = 0;
}

bool MusicTrack::waitForOutput(float seconds) {
    // A start is deferred only before the queue exists and while output is held back. Repeated
    // calls update the fade time but register one callback.
    if (audioQueue || !platform::audio::outputHeldBack()) return false;
    // Setting playing makes fadeOut() act on the pending start and makes a second fadeIn() only
    // refresh it.
    playing = true;
    waitingFade = seconds;
    if (!waitingForOutput) {
        waitingForOutput = true;
        platform::audio::whenOutputReleased(alive, [this] { startAfterOutput(); });
    }
    return true;
}

void MusicTrack::startAfterOutput() {
    // pause(), stop(), close() and fadeOut() clear the flag, which cancels the deferred start.
    if (!waitingForOutput) return;  // paused, stopped or closed meanwhile
    waitingForOutput = false;
    // playing is cleared so that fadeIn() does not return early at its playing check.
    playing = false;
    try {
        fadeIn(waitingFade);
    } catch (std::exception const& e) {
        // The track is closed before the failure is reported, so the next play() starts with
        // init().
        close();
        if (startFailureHandler)
            startFailureHandler(*this, e);
        else
            ns::Log("Cannot play music %@: %@", path, e.what());
    }
}

void MusicTrack::play() {
    if (waitForOutput(0.0f)) return;
    createBuffers();
    // A fade in progress is ended at full track volume.
    if (fading) fadedIn();
    if (!audioQueue) init();
    playing = true;
    // Buffers that came back while the track had no data are queued again,
    // so music never starves after pauses.
    audioQueue->refillIdleBuffers();
    audioQueue->start();
}

void MusicTrack::pause() {
    waitingForOutput = false;
    if (fading) fadedOut();
    playing = false;
    if (audioQueue) audioQueue->pause();
    notify([this](MusicTrackObserver& o) { o.musicTrackPaused(*this); });
}

void MusicTrack::stop() {
    waitingForOutput = false;
    if (fading) fadedOut();
    if (audioQueue) {
        audioQueue->stop(true);
        // The buffers are dropped after the queue stops; the next play() rebuilds them.
        destroyBuffers();
    }
    playing = false;
}

void MusicTrack::fadeIn(float seconds) {
    // A playing track that is not fading is left alone; a fading track, in either direction, is
    // turned into a fade in.
    if (playing && !fading) return;
    if (waitForOutput(seconds)) return;
    play();
    if (seconds > 0 && audioQueue) {
        fading = true;
        // Example: a volume of 0.5 over 2 seconds gives 0.25 per second, starting from silence.
        fadeRate = volume / seconds;
        audioQueue->setVolume(0.0f);
        if (!timer || !timer->isValid()) createTimer();
    } else {
        fadedIn();
    }
}

void MusicTrack::fadeOut(float seconds) {
    // A track that is not playing does not fade and does not notify observers.
    if (!playing) return;
    if (waitingForOutput) {
        // Nothing was heard yet: it is faded out at once.
        waitingForOutput = false;
        fadedOut();
    } else if (seconds > 0 && audioQueue) {
        fading = true;
        // Example: a volume of 0.5 over 1 second gives -0.5 per second.
        fadeRate = -volume / seconds;
        // The fade out starts from the track's full volume.
        audioQueue->setVolume(volume);
        if (!timer || !timer->isValid()) createTimer();
    } else {
        fadedOut();
    }
}

void MusicTrack::fade(float dt) {
    if (!audioQueue || !fading) {
        destroyTimer();
        return;
    }
    float v = audioQueue->getVolume();
    float step = dt * fadeRate;
    // The sign tells the direction even at a rate of zero: a fade in to a
    // volume of 0 (+0) ends faded in, a fade out from 0 (-0) ends faded out.
    bool fadingOut = std::signbit(fadeRate);
    // The end is detected on the tick after the bound is reached or passed; fadedIn() or
    // fadedOut() then sets the exact volume.
    if (fadingOut && v <= 0.0f) {
        destroyTimer();
        fadedOut();
    } else if (!fadingOut && v >= volume) {
        destroyTimer();
        fadedIn();
    } else {
        audioQueue->setVolume(v + step);
    }
}

void MusicTrack::fadedIn() {
    fading = false;
    if (audioQueue) audioQueue->setVolume(volume);
    notify([this](MusicTrackObserver& o) { o.musicTrackFadedIn(*this); });
}

void MusicTrack::fadedOut() {
    fading = false;
    // The queue is paused at zero volume before observers hear of the fade out.
    playing = false;
    if (audioQueue) {
        audioQueue->setVolume(0.0f);
        audioQueue->pause();
    }
    notify([this](MusicTrackObserver& o) { o.musicTrackFadedOut(*this); });
}

void MusicTrack::setVolume(float v) {
    volume = v;
    // During a fade, only the target is stored; the rate set at the fade's start stays.
    if (!fading && audioQueue) audioQueue->setVolume(v);
}

float MusicTrack::getQueueVolume() const { return audioQueue ? audioQueue->getVolume() : 0.0f; }

void MusicTrack::createTimer() {
    // At most one timer exists; it repeats until fading ends or destroyTimer() invalidates it.
    destroyTimer();
    ns::Timer* t = ns::Timer::timerWithInterval(
        FADE_INTERVAL,
        [this](ns::Timer*) {
            if (fading) fade(float(FADE_INTERVAL));
            else destroyTimer();
        },
        true);
    timer = ns::Ref<ns::Timer>(t);
    ns::RunLoop::main().addTimer(t);
}

void MusicTrack::destroyTimer() {
    if (!timer) return;
    timer->invalidate();
    timer = nullptr;
}

void MusicTrack::close() {
    // close() returns the track to its created state: no timer, queue or file, and play() runs
    // init() again.
    destroyTimer();
    waitingForOutput = false;
    playing = false;
    fading = false;
    if (audioQueue) {
        audioQueue->stop(false);
        audioQueue.reset();
    }
    file.reset();
}

void MusicTrack::playbackStarted() {}

void MusicTrack::playbackEnded() {
    // Observers are told when the queue reports that playback ended.
    notify([this](MusicTrackObserver& o) { o.musicTrackStopped(*this); });
}

}  // namespace Zentor
