// Audio-file and audio-queue stand-ins for streamed music.
//
// StreamFile reads a sound file packet by packet. Its packets are decoded
// 16-bit PCM frames (one frame per packet, 2 x channels bytes each), so the
// stream is constant-bit-rate and needs no packet descriptions.
//
// OutputQueue plays buffers of such packets on one streaming OpenAL source
// in a context of its own (so its volume is apart from the effects' master
// gain). Enqueued buffers are queued on the source; buffers the source has
// finished are unqueued and handed back through the output callback when the
// queue is serviced, which a repeating timer does on the run loop of the
// thread that made the queue while it runs (and, paused or stopped, until it
// has handed back what finished before). The is-running notification is
// posted to that run loop too. A queue holds the output device while it runs
// unpaused, so that the device pauses when no queue plays.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioFile.h"
#include "platform/audio/OutputDevice.h"
#include "platform/foundation/Ref.h"

namespace ns {
class Timer;
class RunLoop;
}

namespace platform::audio {

// Status codes of the stand-ins (0 is success).
enum AudioStatus : int {
    kAudioNoError = 0,
    kAudioFileNotOpen = -40,          // the file could not be opened
    kAudioFileReadError = -39,        // a read failed
    kAudioQueueNoDevice = -66681,     // no output device or context
    kAudioQueueBufferEmpty = -66686,  // enqueue of an empty buffer
    kAudioQueueInvalidBuffer = -66687,
    kAudioQueueBufferInUse = -66684,
};

// The stream description a track reads from its file.
struct StreamFormat {
    double sampleRate = 0;
    uint32_t channels = 0;
    uint32_t framesPerPacket = 0;   // 0 would mean variable frames per packet
    uint32_t bytesPerPacket = 0;
};

struct PacketDescription {
    int64_t startOffset = 0;
    uint32_t dataByteSize = 0;
};

struct QueueBuffer {
    void* audioData = nullptr;
    uint32_t audioDataBytesCapacity = 0;
    uint32_t audioDataByteSize = 0;
    PacketDescription* packetDescriptions = nullptr;   // null when allocated without room for any
    uint32_t packetDescriptionCapacity = 0;
    uint32_t packetDescriptionCount = 0;               // packets in the buffer
};

class StreamFile {
public:
    // Null with *status = kAudioFileNotOpen when the file cannot be opened.
    static std::unique_ptr<StreamFile> open(std::string const& path, int* status);

    StreamFormat dataFormat() const { return format_; }
    int64_t packetCount() const { return packets_; }
    uint32_t maximumPacketSize() const { return format_.bytesPerPacket; }
    std::vector<unsigned char> magicCookie() const { return {}; }   // PCM has none

    // Reads up to *ioPackets packets from `startPacket` into `out` (room for
    // *ioPackets x bytes per packet). On return *ioPackets and *outBytes hold
    // what was read (0 packets at the end of the file). Fills `descriptions`
    // when given. Returns a status.
    int readPackets(int64_t startPacket, uint32_t* ioPackets, void* out, uint32_t* outBytes,
                    PacketDescription* descriptions);

private:
    std::unique_ptr<AudioFile> file_;
    StreamFormat format_;
    int64_t packets_ = 0;
    int64_t position_ = 0;
};

class OutputQueue {
public:
    using OutputCallback = std::function<void(QueueBuffer*)>;
    using RunningCallback = std::function<void(bool running)>;

    // Null with *status = kAudioQueueNoDevice when no output is available.
    static std::unique_ptr<OutputQueue> create(StreamFormat const& format, OutputCallback output,
                                               RunningCallback running, int* status);
    ~OutputQueue();
    OutputQueue(OutputQueue const&) = delete;
    OutputQueue& operator=(OutputQueue const&) = delete;

    int allocateBuffer(uint32_t bytes, uint32_t descriptions, QueueBuffer** out);
    int freeBuffer(QueueBuffer* buffer);
    int enqueueBuffer(QueueBuffer* buffer);
    int setMagicCookie(void const* data, size_t size);

    int start();
    int pause();
    int stop(bool immediately);
    bool isRunning() const { return running_; }

    void setVolume(float volume);   // negative (or NaN) gives 0
    float getVolume() const { return volume_; }

    // Hands finished buffers back through the output callback and restarts a
    // starved source once buffers are queued again. Runs from the timer; tests
    // may call it directly.
    void service();
    // The servicing timer is scheduled (the queue runs, or has buffers to
    // hand back).
    bool isServiced() const;

    // The interval of the servicing timer.
    static constexpr double kServiceInterval = 0.05;

    // An audio-session interruption pauses every queue of the process; each
    // stays paused until its owner starts it again.
    static void interruptAll();

    // Diagnostics for tests.
    size_t queuedBufferCount() const;
    ALuint sourceName() const { return source_; }

private:
    struct Slot;
    OutputQueue() = default;
    Slot* slotOf(QueueBuffer* buffer);
    void setRunning(bool running);
    void playIfQueued();
    void scheduleService();
    // Holds the device while the queue runs unpaused, lets it go otherwise.
    void updateHold();

    std::shared_ptr<OutputDevice> device_;
    ALCcontext* context_ = nullptr;
    ALuint source_ = 0;
    StreamFormat format_;
    ALenum alFormat_ = 0;
    OutputCallback output_;
    RunningCallback runningCallback_;
    std::vector<std::unique_ptr<Slot>> slots_;
    float volume_ = 1.0f;
    bool running_ = false;
    bool paused_ = false;
    ns::Ref<ns::Timer> timer_;
    ns::RunLoop* loop_ = nullptr;
    PlaybackHold hold_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);   // guards posted notifications
};

}  // namespace platform::audio
