/*
 * Runs the effect engine's life cycle. enable() either opens OpenAL at once or, while output is
 * held back, queues open() for when output is released; every method that needs the context also
 * calls open(), so the context is made on demand. unloadBuffers() detaches every live source
 * before the buffers are freed, and releaseOpenAL() then drops the context and device. Playing a
 * source calls sourceStarts(), which takes the device hold and starts a repeating checkPlaying()
 * timer that drops the hold once nothing plays.
 */
#include "sound/SoundEngine.h"

#include <iostream>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundSource.h"

namespace Zentor {

using platform::audio::ContextScope;

namespace {
std::shared_ptr<SoundEngine> soundEngineInstance;
}

std::shared_ptr<SoundEngine> SoundEngine::getInstance() {
    // Made on the first call and kept by the file-static pointer, so every caller shares one
    // engine.
    if (!soundEngineInstance) soundEngineInstance = std::make_shared<SoundEngine>();
    return soundEngineInstance;
}

// Enabling in the constructor leaves a new engine open, waiting for output, or unavailable.
SoundEngine::SoundEngine(platform::audio::DeviceProvider p) : provider(std::move(p)) { enable(); }

SoundEngine::~SoundEngine() {
    // Sources are detached and buffers freed while the context still exists; releaseOpenAL then
    // destroys it.
    unloadBuffers();
    releaseOpenAL();
}

void SoundEngine::enable() {
    if (enabled) return;
    // After an earlier failure the wait is skipped and initOpenAL returns at once.
    if (platform::audio::outputHeldBack() && !unavailable) {
        enabled = true;
        openWhenOutputReleased();
        return;
    }
    initOpenAL();
}

void SoundEngine::disable() {
    if (!enabled) return;
    // Nothing was opened yet; with waitingForOutput cleared, the queued open() does nothing when
    // output is released.
    if (waitingForOutput) {
        waitingForOutput = false;
        enabled = false;
        return;
    }
    unloadBuffers();
    releaseOpenAL();
}

void SoundEngine::openWhenOutputReleased() {
    if (waitingForOutput) return;
    waitingForOutput = true;
    platform::audio::whenOutputReleased(alive, [this] { open(); });
}

bool SoundEngine::open() {
    if (waitingForOutput) {
        waitingForOutput = false;
        // Cleared here so it ends up true only if initOpenAL succeeds.
        enabled = false;
        initOpenAL();
    }
    return enabled;
}

void SoundEngine::initOpenAL() {
    // An open device or an earlier failure makes this a no-op, so repeated enable() calls never
    // retry.
    if (device || unavailable) return;
    std::string error;
    auto opened = provider ? provider() : platform::audio::acquireDevice(&error);
    ALCcontext* made = nullptr;
    if (opened) {
        made = opened->createContext();
        if (!made) error = "cannot create an OpenAL context";
    } else if (error.empty()) {
        error = "no audio output device";
    }
    if (!made) {
        // Stay disabled, quietly: nothing cached, nothing to decode later.
        unavailable = true;
        buffers.clear();
        sources.clear();
        pool.clear();
        ns::Log("Sound effects are off: %@", error);
        return;
    }
    device = std::move(opened);
    context = made;
    enabled = true;

    // The listener starts at the origin, at rest, looking along +y with +z up, and the volume
    // stored while closed becomes its gain.
    ContextScope scope(context);
    ALfloat const orientation[6] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, volume);
}

void SoundEngine::releaseOpenAL() {
    if (!device) return;
    if (playingCheck) playingCheck->invalidate();
    playingCheck = nullptr;
    hold.drop();
    // OpenAL does not destroy a context that is still current, so it is unset first.
    if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    context = nullptr;
    device.reset();
    enabled = false;
}

void SoundEngine::unloadBuffers() {
    // Sources still held elsewhere are detached so they stop using OpenAL names that are about to
    // be deleted.
    for (auto& weak : sources)
        if (auto source = weak.lock()) source->detach();
    sources.clear();
    pool.clear();
    for (auto& [path, buffer] : buffers) buffer->unload();
    buffers.clear();
}

void SoundEngine::setVolume(float v) {
    volume = v;
    if (!enabled || waitingForOutput) return;  // applied when the context is made
    ContextScope scope(context);
    alListenerf(AL_GAIN, v);
}

void SoundEngine::setListenerPosition(Vector3D const& p) {
    // Makes the context if output release is still awaited; false while disabled.
    if (!open()) return;
    ContextScope scope(context);
    alListener3f(AL_POSITION, p.x, p.y, p.z);
}

void SoundEngine::setListenerVelocity(Vector3D const& v) {
    if (!open()) return;
    ContextScope scope(context);
    alListener3f(AL_VELOCITY, v.x, v.y, v.z);
}

void SoundEngine::setListenerOrientation(Vector3D const& at, Vector3D const& up) {
    if (!open()) return;
    ContextScope scope(context);
    ALfloat const values[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, values);
}

std::shared_ptr<SoundBuffer> SoundEngine::getBuffer(std::string const& path) {
    if (!open()) return nullptr;
    auto found = buffers.find(path);
    if (found != buffers.end()) {
        // An unloaded buffer (the file could not be decoded) is kept too, so
        // a bad file is not decoded again on every request.
        if (found->second->isValid()) return found->second;
        // A buffer whose OpenAL name is 0 or no longer exists is dropped and decoded again.
        buffers.erase(found);
    }
    // The scope must come first because SoundBuffer's constructor takes whichever context is
    // current.
    ContextScope scope(context);
    auto buffer = std::make_shared<SoundBuffer>();
    buffer->load(path);
    buffers.emplace(path, buffer);
    return buffer;
}

void SoundEngine::play(std::shared_ptr<SoundBuffer> const& buffer, float gain) {
    if (!buffer || !buffer->isLoaded() || !open()) return;
    std::shared_ptr<SoundSource> source;
    // The first pooled source that has stopped is reused, so the pool grows only when all are
    // busy.
    for (auto& candidate : pool) {
        if (candidate->getState() == AL_STOPPED) {
            source = candidate;
            break;
        }
    }
    if (!source) {
        // With 128 busy sources the sound is dropped rather than queued.
        if (pool.size() >= MAX_SOURCES) {
            std::cout << "Too many active sources (" << pool.size() << "), sound will not play." << std::endl;
            return;
        }
        source = createSource(buffer);
        if (!source) return;
        pool.push_back(source);
    }
    source->setBuffer(*buffer);
    source->setGain(gain);
    source->play();
}

void SoundEngine::pauseAll() {
    if (!enabled || waitingForOutput) return;
    for (auto& weak : sources)
        if (auto source = weak.lock(); source && source->getState() == AL_PLAYING) source->pause();
    // Checked at once so the hold goes as soon as nothing plays, without waiting for the next
    // timer tick.
    checkPlaying();
}

void SoundEngine::stopAll() {
    if (!enabled || waitingForOutput) return;
    // Paused sources are stopped too: otherwise a later resumeAll() would
    // bring back sounds of a game that has ended.
    for (auto& weak : sources) {
        if (auto source = weak.lock()) {
            ALint state = source->getState();
            if (state == AL_PLAYING || state == AL_PAUSED) source->stop();
        }
    }
    checkPlaying();
}

void SoundEngine::resumeAll() {
    if (!enabled || waitingForOutput) return;
    for (auto& weak : sources)
        if (auto source = weak.lock(); source && source->getState() == AL_PAUSED) source->play();
}

void SoundEngine::interrupt() {
    if (!enabled || waitingForOutput) return;
    // Unset before suspending, as in releaseOpenAL; uninterrupt makes it current again and resumes
    // processing.
    if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
    alcSuspendContext(context);
}

void SoundEngine::uninterrupt() {
    if (!enabled || waitingForOutput) return;
    alcMakeContextCurrent(context);
    alcProcessContext(context);
}

void SoundEngine::sourceStarts() {
    // The hold is taken on every play, but a timer is made only when none is running.
    hold.take(device);
    if (playingCheck && playingCheck->isValid()) return;
    ns::Timer* timer = ns::Timer::timerWithInterval(
        PLAYING_CHECK_INTERVAL, [this](ns::Timer*) { checkPlaying(); }, true);
    playingCheck = ns::Ref<ns::Timer>(timer);
    ns::RunLoop::main().addTimer(timer);
}

bool SoundEngine::checkPlaying() {
    // Without the hold there is no timer to stop and no device to let go.
    if (!hold.held()) return false;
    for (auto& weak : sources)
        if (auto source = weak.lock(); source && source->getState() == AL_PLAYING) return true;
    if (playingCheck) playingCheck->invalidate();
    playingCheck = nullptr;
    hold.drop();
    return false;
}

std::shared_ptr<SoundSource> SoundEngine::createSource(std::shared_ptr<SoundBuffer> const& buffer) {
    if (!open()) return nullptr;
    // Expired weak entries are pruned on each creation, so the list tracks only live sources.
    sources.remove_if([](std::weak_ptr<SoundSource> const& weak) { return weak.expired(); });
    // Made current before construction, for the same reason as in getBuffer.
    ContextScope scope(context);
    auto source = std::make_shared<SoundSource>();
    if (buffer) source->setBuffer(*buffer);
    // Sources are detached before the engine goes, so the hook never
    // outlives it.
    source->setBeforePlay([this] { sourceStarts(); });
    sources.push_back(source);
    return source;
}

}  // namespace Zentor
