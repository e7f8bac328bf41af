/*
 * Plays a film through a GStreamer playbin whose pictures go to an app sink as RGBA. build() makes
 * the pipeline lazily, from play() or prepareToPlay(); the app sink's callbacks on a streaming
 * thread park the newest sample under a mutex, and updateFrame() on the main thread takes it and
 * copies it into frame_. Bus messages are read on the main run loop by handleBus(), which marks
 * the preroll, applies a seek asked for before it, refreshes length and seekability, and handles
 * errors and the film's end. Observers hear of state changes and finishes through posted run-loop
 * tasks that check a weak token first. When a test has replaced the monotonic clock, the pipeline
 * runs on a GStreamer clock that follows it.
 */
#include "platform/mediaplayer/MoviePlayer.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's annotation calls, declared only in builds under it.
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace media {

namespace {

#if defined(__SANITIZE_THREAD__)
// A message goes from the streaming thread that posts it to the main thread
// through the bus's own lock, which ThreadSanitizer cannot see (GStreamer is
// not built with it), so our reading of the message would look unordered
// with its making. Under it, posting releases the message and popping it
// (handleBus) acquires it.
GstBusSyncReply markPosted(GstBus*, GstMessage* msg, gpointer) {
    // Runs synchronously on the posting thread; GST_BUS_PASS lets the message go on into the bus
    // queue as usual.
    __tsan_release(msg);
    return GST_BUS_PASS;
}
#endif

// The pipeline's record is made on the main thread and then used by the app
// sink's callbacks on a streaming thread, which GStreamer's task may take
// from GLib's thread pool: the hand-over goes through the pool's queue,
// whose lock ThreadSanitizer cannot see. Under it, the record is released
// once made and acquired by each callback.
void handOverRecord([[maybe_unused]] void* record) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(record);
#endif
}

void takeOverRecord([[maybe_unused]] void* record) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(record);
#endif
}

bool startGStreamer() {
    // The static's initializer runs once per process, thread-safely, so initialization and the
    // rank changes happen once and later calls return the stored result.
    static const bool ok = [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            ns::Log("Movie player: GStreamer did not start (%s)", error ? error->message : "unknown");
            if (error) g_error_free(error);
            return false;
        }
        // Untrusted films are taken apart only by GStreamer's own well-kept
        // plugin sets, whatever else is installed.
        GList* features = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
        for (GList* l = features; l; l = l->next) {
            auto* factory = GST_ELEMENT_FACTORY(l->data);
            const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
            // Only elements whose class names a decoder, demuxer or parser are judged; sinks,
            // sources and converters keep their ranks.
            if (!klass || !(std::strstr(klass, "Decoder") || std::strstr(klass, "Demuxer") || std::strstr(klass, "Parser")))
                continue;
            GstPlugin* plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(factory));
            const char* source = plugin ? gst_plugin_get_source(plugin) : nullptr;
            bool trusted = source && (std::strcmp(source, "gst-plugins-base") == 0 ||
                                      std::strcmp(source, "gst-plugins-good") == 0 || std::strcmp(source, "gstreamer") == 0);
            // Rank NONE keeps autoplugging, as playbin does it, from choosing the element, though
            // it stays registered.
            if (!trusted) gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
            // gst_plugin_feature_get_plugin returns a new reference, released here.
            if (plugin) gst_object_unref(plugin);
        }
        gst_plugin_feature_list_free(features);
        return true;
    }();
    return ok;
}

// Anything holding "://" is taken as a URI already; a plain path becomes a file URI, and a failed
// conversion gives "".
std::string uriFor(const std::string& url) {
    if (url.find("://") != std::string::npos) return url;
    GError* error = nullptr;
    char* uri = gst_filename_to_uri(url.c_str(), &error);
    if (error) g_error_free(error);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

// The clock a film runs on while a test has put its own clock in place of
// the process's monotonic one: its time is ns::monotonicNow(), and a wait
// looks at that time every few milliseconds until it is reached (or the
// wait is called off), so the film moves only as the test's clock moves.
struct FollowClock {
    // The GstClock comes first so the object GObject hands out can be cast to this struct; lock
    // and calledOff serve wait and unschedule.
    GstClock parent;
    GMutex lock;
    GCond calledOff;
};

struct FollowClockClass {
    GstClockClass parent;
};

GObjectClass* followClockParent = nullptr;

// Two milliseconds between looks at the test's clock.
constexpr gint64 kFollowPollMicroseconds = 2000;

// The status field, seen as a gint so GLib's atomics can work on it.
gint* entryStatus(GstClockEntry* entry) { return reinterpret_cast<gint*>(&GST_CLOCK_ENTRY_STATUS(entry)); }

GstClockTime followInternalTime(GstClock*) {
    const double t = ns::monotonicNow();
    // The test clock's seconds in nanoseconds; a time of zero or less reads as 0.
    return t > 0 ? static_cast<GstClockTime>(t * GST_SECOND) : 0;
}

// Claims the entry by moving its status to BUSY atomically unless it was already called off, then
// looks at the clock until the entry's time is reached, sleeping up to 2 ms on calledOff between
// looks. EARLY is returned only when the time had already passed at the very first look, with the
// lateness in jitter; otherwise OK.
GstClockReturn followWait(GstClock* clock, GstClockEntry* entry, GstClockTimeDiff* jitter) {
    auto* self = reinterpret_cast<FollowClock*>(clock);
    gint* status = entryStatus(entry);
    for (;;) {
        const gint was = g_atomic_int_get(status);
        if (was == GST_CLOCK_UNSCHEDULED) return GST_CLOCK_UNSCHEDULED;
        if (g_atomic_int_compare_and_exchange(status, was, GST_CLOCK_BUSY)) break;
    }
    GstClockReturn result = GST_CLOCK_OK;
    bool first = true;
    g_mutex_lock(&self->lock);
    for (;;) {
        if (g_atomic_int_get(status) == GST_CLOCK_UNSCHEDULED) {
            result = GST_CLOCK_UNSCHEDULED;
            break;
        }
        const GstClockTimeDiff late = GST_CLOCK_DIFF(GST_CLOCK_ENTRY_TIME(entry), gst_clock_get_time(clock));
        if (late >= 0) {
            if (jitter) *jitter = late;
            result = first && late > 0 ? GST_CLOCK_EARLY : GST_CLOCK_OK;
            break;
        }
        first = false;
        g_cond_wait_until(&self->calledOff, &self->lock, g_get_monotonic_time() + kFollowPollMicroseconds);
    }
    g_mutex_unlock(&self->lock);
    // The last swap from BUSY fails when unschedule marked the entry after the final look, and the
    // wait then reports it as called off.
    if (result != GST_CLOCK_UNSCHEDULED && !g_atomic_int_compare_and_exchange(status, GST_CLOCK_BUSY, result))
        result = GST_CLOCK_UNSCHEDULED;
    return result;
}

// Setting the status and broadcasting under the lock means a waiter either sees the status on its
// next check or is sleeping and woken; it cannot miss the call-off between the two.
void followUnschedule(GstClock* clock, GstClockEntry* entry) {
    auto* self = reinterpret_cast<FollowClock*>(clock);
    g_mutex_lock(&self->lock);
    g_atomic_int_set(entryStatus(entry), GST_CLOCK_UNSCHEDULED);
    g_cond_broadcast(&self->calledOff);
    g_mutex_unlock(&self->lock);
}

void followFinalize(GObject* object) {
    auto* self = reinterpret_cast<FollowClock*>(object);
    g_mutex_clear(&self->lock);
    g_cond_clear(&self->calledOff);
    followClockParent->finalize(object);
}

// Only the time source, wait and unschedule are replaced; everything else stays GstClock's.
void followClassInit(gpointer klass, gpointer) {
    followClockParent = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = followFinalize;
    auto* c = reinterpret_cast<GstClockClass*>(klass);
    c->get_internal_time = followInternalTime;
    c->wait = followWait;
    c->unschedule = followUnschedule;
}

void followInit(GTypeInstance* instance, gpointer) {
    auto* self = reinterpret_cast<FollowClock*>(instance);
    g_mutex_init(&self->lock);
    g_cond_init(&self->calledOff);
}

// Registered once, on first use, by the static local.
GType followClockType() {
    static const GType type =
        g_type_register_static_simple(GST_TYPE_CLOCK, "VelmoraFollowClock", sizeof(FollowClockClass), followClassInit,
                                      sizeof(FollowClock), followInit, static_cast<GTypeFlags>(0));
    return type;
}

// Whether a test's clock stands in for the process's monotonic clock.
bool clockReplaced() { return !dynamic_cast<ns::SteadyClock*>(ns::processClock(ns::ClockKind::Monotonic).get()); }

}  // namespace

// Owned by the player; the playbin owns the sink, and the bus reference taken in build() is
// released in teardown().
struct MoviePlayer::Pipeline {
    GstElement* playbin = nullptr;
    GstElement* sink = nullptr;  // the app sink (owned by playbin)
    GstBus* bus = nullptr;
    ns::RunLoop::SourceId busSource = 0;
    std::mutex mutex;             // guards `latest` (the streaming thread writes it)
    // Holds one reference; a sample not yet taken is dropped when a newer one arrives, and
    // updateFrame takes whatever is there.
    GstSample* latest = nullptr;  // the newest picture not yet taken
    // Values of zero or less mean no seek; handleBus applies only positive ones.
    double pendingSeek = -1;      // applied once the pipeline has prerolled
    bool prerolled = false;

    // Runs on a streaming thread; the pulled sample carries its own reference, which moves into
    // latest under the lock.
    static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
        auto* p = static_cast<Pipeline*>(data);
        takeOverRecord(p);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        std::lock_guard<std::mutex> lock(p->mutex);
        if (p->latest) gst_sample_unref(p->latest);
        p->latest = sample;
        return GST_FLOW_OK;
    }
    // The preroll sample is the first picture after pausing or seeking, so a paused film has a
    // picture to show.
    static GstFlowReturn onPreroll(GstAppSink* sink, gpointer data) {
        auto* p = static_cast<Pipeline*>(data);
        takeOverRecord(p);
        GstSample* sample = gst_app_sink_pull_preroll(sink);
        if (!sample) return GST_FLOW_OK;
        std::lock_guard<std::mutex> lock(p->mutex);
        if (p->latest) gst_sample_unref(p->latest);
        p->latest = sample;
        return GST_FLOW_OK;
    }
};

bool MoviePlayer::available() { return startGStreamer(); }

MoviePlayer::MoviePlayer() = default;

MoviePlayer::~MoviePlayer() { teardown(); }

// The same URL is kept with its position; a new one drops the pipeline and all it learned, and
// nothing is built until play() or prepareToPlay().
void MoviePlayer::setContentURL(const std::string& url) {
    if (url == url_) return;
    teardown();
    url_ = url;
    seekable_ = false;
    duration_ = 0;
    frame_ = VideoFrame{};
    setLoadState(LoadStateUnknown);
    setPlaybackState(PlaybackState::Stopped);
}

void MoviePlayer::build() {
    if (pipeline_ || url_.empty()) return;
    finished_ = false;
    atEnd_ = false;
    if (!startGStreamer()) {
        fail("GStreamer is not available");
        return;
    }
    auto p = std::make_unique<Pipeline>();
    p->playbin = gst_element_factory_make("playbin", nullptr);
    p->sink = gst_element_factory_make("appsink", nullptr);
    if (!p->playbin || !p->sink) {
        if (p->playbin) gst_object_unref(p->playbin);
        if (p->sink) gst_object_unref(p->sink);
        fail("GStreamer's playbin or appsink is missing");
        return;
    }
    // The caps make playbin convert to RGBA with square pixels, which updateFrame relies on for
    // four bytes a pixel. Two buffers with drop means a slow main thread loses old pictures
    // instead of holding up the stream; sync presents them by the clock.
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGBA,pixel-aspect-ratio=1/1");
    g_object_set(p->sink, "caps", caps, "max-buffers", 2u, "drop", TRUE, "sync", TRUE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &Pipeline::onSample;
    callbacks.new_preroll = &Pipeline::onPreroll;
    // The record is handed to the callbacks as their data, so it must outlive them; teardown()
    // sets the playbin to NULL, stopping the streaming threads, before the record is freed.
    gst_app_sink_set_callbacks(GST_APP_SINK(p->sink), &callbacks, p.get(), nullptr);

    // With SDL's dummy audio driver the sound goes to a fakesink that still syncs to the clock, so
    // the film keeps its pace without a sound device.
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    GstElement* audio = gst_element_factory_make(driver && std::strcmp(driver, "dummy") == 0 ? "fakesink" : "autoaudiosink",
                                                 nullptr);
    if (audio) {
        if (driver && std::strcmp(driver, "dummy") == 0) g_object_set(audio, "sync", TRUE, nullptr);
        g_object_set(p->playbin, "audio-sink", audio, nullptr);
    }
    g_object_set(p->playbin, "video-sink", p->sink, "uri", uriFor(url_).c_str(), nullptr);
    if (clockReplaced()) {
        // gst_object_ref_sink takes the new clock's floating reference; the pipeline keeps its
        // own, so ours is dropped.
        GstClock* clock = GST_CLOCK(gst_object_ref_sink(g_object_new(followClockType(), nullptr)));
        gst_pipeline_use_clock(GST_PIPELINE(p->playbin), clock);
        gst_object_unref(clock);
    }

    p->bus = gst_element_get_bus(p->playbin);
#if defined(__SANITIZE_THREAD__)
    gst_bus_set_sync_handler(p->bus, markPosted, nullptr, nullptr);
#endif
    // The bus's descriptor turns readable when messages wait, and the main run loop then calls
    // handleBus.
    GPollFD fd{};
    gst_bus_get_pollfd(p->bus, &fd);
    std::weak_ptr<int> token = alive_;
    p->busSource = ns::RunLoop::main().addReadSource(fd.fd, [this, token] {
        if (!token.expired()) handleBus();
    });
    // Released just before the record is stored; the callbacks start only once the pipeline
    // changes state.
    handOverRecord(p.get());
    pipeline_ = std::move(p);
}

// The bus source goes first so handleBus never runs on a released bus; NULL stops the streaming
// threads, so no callback touches latest or the record while they are freed.
void MoviePlayer::teardown() {
    seekTarget_ = -1;
    if (!pipeline_) return;
    Pipeline& p = *pipeline_;
    ns::RunLoop::main().removeSource(p.busSource);
    gst_element_set_state(p.playbin, GST_STATE_NULL);
    gst_object_unref(p.bus);
    gst_object_unref(p.playbin);
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.latest) gst_sample_unref(p.latest);
        p.latest = nullptr;
    }
    pipeline_.reset();
}

void MoviePlayer::prepareToPlay() {
    build();
    // PAUSED loads the film up to its first picture, and its length, without starting it; a film
    // already playing is left alone.
    if (pipeline_ && playbackState_ != PlaybackState::Playing) gst_element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
}

void MoviePlayer::play() {
    if (url_.empty()) return;
    if (!pipeline_) {
        build();
        if (!pipeline_) return;
        // A start time waits as a pending seek until the first ASYNC_DONE.
        if (initialTime_ > 0) pipeline_->pendingSeek = initialTime_;
    } else if (atEnd_ || finished_) {
        // Played again after its end or a stop: from the start.
        finished_ = false;
        atEnd_ = false;
        seekTarget_ = -1;
        double from = initialTime_ > 0 ? initialTime_ : 0;
        if (pipeline_->prerolled) {
            // A prerolled pipeline seeks at once, to the key frame; otherwise the seek waits for
            // ASYNC_DONE.
            seek(from, true);
        } else {
            pipeline_->pendingSeek = from;
        }
    }
    // The state change completes asynchronously; ASYNC_DONE on the bus marks the preroll.
    gst_element_set_state(pipeline_->playbin, GST_STATE_PLAYING);
    setPlaybackState(PlaybackState::Playing);
}

void MoviePlayer::pause() {
    if (!pipeline_ || playbackState_ != PlaybackState::Playing) return;
    gst_element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
    setPlaybackState(PlaybackState::Paused);
}

// Unlike leave(), stop() does nothing without a pipeline and reports no finish.
void MoviePlayer::stop() {
    if (pipeline_) halt();
}

void MoviePlayer::leave() {
    if (url_.empty()) return;
    halt();
    finish(FinishReason::UserExited, {});
}

void MoviePlayer::halt() {
    if (pipeline_) {
        // READY drops the preroll; the next play() finds finished_ set and seeks to the start time
        // again.
        gst_element_set_state(pipeline_->playbin, GST_STATE_READY);
        pipeline_->prerolled = false;
        pipeline_->pendingSeek = -1;
    }
    seekTarget_ = -1;
    finished_ = true;
    atEnd_ = false;
    setPlaybackState(PlaybackState::Stopped);
}

double MoviePlayer::duration() const {
    // updateSeeking's stored length wins; otherwise the pipeline is asked now, and 0 means
    // unknown.
    if (duration_ > 0) return duration_;
    gint64 d = 0;
    if (pipeline_ && gst_element_query_duration(pipeline_->playbin, GST_FORMAT_TIME, &d) && d > 0)
        return static_cast<double>(d) / GST_SECOND;
    return 0;
}

double MoviePlayer::currentPlaybackTime() const {
    // While a seek is under way its target is reported, so the position bar does not spring back
    // to the old place before the seek lands.
    if (seekTarget_ >= 0) return seekTarget_;
    gint64 t = 0;
    if (pipeline_ && gst_element_query_position(pipeline_->playbin, GST_FORMAT_TIME, &t) && t > 0)
        return static_cast<double>(t) / GST_SECOND;
    return 0;
}

// Before the preroll the time waits as a pending seek; afterwards it is sought exactly (not to a
// key frame).
void MoviePlayer::setCurrentPlaybackTime(double seconds) {
    if (!pipeline_) return;
    seconds = std::max(seconds, 0.0);
    seekTarget_ = seconds;
    if (!pipeline_->prerolled) {
        pipeline_->pendingSeek = seconds;
        return;
    }
    seek(seconds, false);
}

void MoviePlayer::seek(double seconds, bool keyUnit) {
    // FLUSH drops queued data so the new position shows promptly; KEY_UNIT lands on a key frame,
    // faster but not exact.
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | (keyUnit ? GST_SEEK_FLAG_KEY_UNIT : 0));
    // A seek the pipeline refuses leaves the film where it is.
    if (!gst_element_seek_simple(pipeline_->playbin, GST_FORMAT_TIME, flags,
                                 static_cast<gint64>(std::max(seconds, 0.0) * GST_SECOND)))
        seekTarget_ = -1;
}

void MoviePlayer::updateSeeking() {
    gint64 d = 0;
    duration_ = gst_element_query_duration(pipeline_->playbin, GST_FORMAT_TIME, &d) && d > 0
                    ? static_cast<double>(d) / GST_SECOND
                    : 0;
    gboolean can = FALSE;
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
    if (gst_element_query(pipeline_->playbin, query)) gst_query_parse_seeking(query, nullptr, &can, nullptr, nullptr);
    gst_query_unref(query);
    // A film counts as seekable only with a known length, so a live stream or one of unknown
    // length is not.
    seekable_ = can && duration_ > 0;
}

// A repeated state notifies nobody; a change is told to the observer later, from the run loop,
// never from inside this call.
void MoviePlayer::setPlaybackState(PlaybackState state) {
    if (state == playbackState_) return;
    playbackState_ = state;
    std::weak_ptr<int> token = alive_;
    ns::RunLoop::main().perform([this, token] {
        if (!token.expired() && observer_) observer_->playbackStateChanged();
    });
}

void MoviePlayer::setLoadState(LoadState state) {
    if (state == loadState_) return;
    loadState_ = state;
    std::weak_ptr<int> token = alive_;
    ns::RunLoop::main().perform([this, token] {
        if (!token.expired() && observer_) observer_->loadStateChanged();
    });
}

void MoviePlayer::fail(const std::string& error) {
    if (finished_) return;  // GStreamer often posts a second error for the same fault
    finished_ = true;
    ns::Log("Movie player: %s cannot be played: %s", url_, error);
    // NULL releases the pipeline's resources; with prerolled false a later seek waits as a pending
    // one.
    if (pipeline_) gst_element_set_state(pipeline_->playbin, GST_STATE_NULL);
    if (pipeline_) pipeline_->prerolled = false;
    seekTarget_ = -1;
    seekable_ = false;
    setLoadState(LoadStateUnknown);
    setPlaybackState(PlaybackState::Stopped);
    finish(FinishReason::PlaybackError, error);
}

// Posted like the state changes; nothing happens when no observer is set or the player is gone.
void MoviePlayer::finish(FinishReason reason, const std::string& error) {
    std::weak_ptr<int> token = alive_;
    ns::RunLoop::main().perform([this, token, reason, error] {
        if (!token.expired() && observer_) observer_->playbackFinished(reason, error);
    });
}

// Drains every queued message on each wake of the run loop, checking pipeline_ before each one.
void MoviePlayer::handleBus() {
    while (pipeline_) {
        GstMessage* msg = gst_bus_pop(pipeline_->bus);
        if (!msg) break;
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(msg);
#endif
        switch (GST_MESSAGE_TYPE(msg)) {
            case GST_MESSAGE_ERROR: {
                GError* error = nullptr;
                gst_message_parse_error(msg, &error, nullptr);
                std::string text = error && error->message ? error->message : "unknown error";
                if (error) g_error_free(error);
                fail(text);
                break;
            }
            case GST_MESSAGE_ASYNC_DONE: {
                // A late ASYNC_DONE after a stop or an error is ignored; after the film's end it
                // is still handled, as for the seek play() makes to start again.
                if (finished_ && !atEnd_) break;
                pipeline_->prerolled = true;
                updateSeeking();
                if (pipeline_->pendingSeek > 0) {
                    // The ASYNC_DONE of this seek comes later, with no pending seek left, and then
                    // clears seekTarget_. A target set through setCurrentPlaybackTime makes the
                    // seek exact; a start time alone leaves seekTarget_ at -1 and snaps to a key
                    // frame.
                    double to = pipeline_->pendingSeek;
                    pipeline_->pendingSeek = -1;
                    // A time asked for before the film loaded goes where asked;
                    // a start time to the key frame before it.
                    seek(to, seekTarget_ < 0);
                } else {
                    seekTarget_ = -1;  // the seek (if any) has landed
                }
                pipeline_->pendingSeek = -1;
                // Sent on each ASYNC_DONE; setLoadState ignores repeats.
                setLoadState(static_cast<LoadState>(LoadStatePlayable | LoadStatePlaythroughOK));
                break;
            }
            case GST_MESSAGE_DURATION_CHANGED:
                if (pipeline_->prerolled) updateSeeking();
                break;
            case GST_MESSAGE_EOS:
                // Repeating one film seeks back to its start and plays on, reporting no finish.
                if (repeat_ == RepeatMode::One) {
                    seek(0, true);
                    break;
                }
                // A second end of stream reports nothing more.
                if (finished_) break;
                finished_ = true;
                atEnd_ = true;
                seekTarget_ = -1;
                // PAUSED keeps the last picture and the preroll, so play() can seek back at once.
                gst_element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
                setPlaybackState(PlaybackState::Stopped);
                finish(FinishReason::PlaybackEnded, {});
                break;
            default:
                break;
        }
        gst_message_unref(msg);
    }
}

// True only when a new picture was copied into frame_, whose serial then goes up. Rows are copied
// without their stride padding: 10 pixels wide with a stride of 48 copies 40 bytes a row, and the
// size check asks only w * 4 bytes after the last row's start.
bool MoviePlayer::updateFrame() {
    if (!pipeline_) return false;
    GstSample* sample = nullptr;
    {
        std::lock_guard<std::mutex> lock(pipeline_->mutex);
        sample = pipeline_->latest;
        pipeline_->latest = nullptr;
    }
    if (!sample) return false;
    bool made = false;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    GstMapInfo map;
    if (buffer && caps && gst_video_info_from_caps(&info, caps) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        if (w > 0 && h > 0 && map.size >= static_cast<gsize>(stride) * (h - 1) + static_cast<gsize>(w) * 4) {
            frame_.pixels.resize(static_cast<std::size_t>(w) * h * 4);
            for (int y = 0; y < h; ++y)
                std::memcpy(&frame_.pixels[static_cast<std::size_t>(y) * w * 4], map.data + static_cast<std::size_t>(y) * stride,
                            static_cast<std::size_t>(w) * 4);
            frame_.width = w;
            frame_.height = h;
            ++frame_.serial;
            made = true;
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return made;
}

// Works out which part of the picture to draw and where in the view: Fill stretches to the whole
// view, AspectFit shows all of it with bars, AspectFill covers the view and crops, None keeps its
// size; each is centred.
void placeVideo(ScalingMode mode, int videoWidth, int videoHeight, float viewWidth, float viewHeight, Rect* source,
                Rect* dest) {
    const float vw = static_cast<float>(videoWidth), vh = static_cast<float>(videoHeight);
    *source = Rect{0, 0, vw, vh};
    // The source is already set to the whole picture when an empty size gives an empty
    // destination.
    if (videoWidth <= 0 || videoHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) {
        *dest = Rect{0, 0, 0, 0};
        return;
    }
    float scale = 1;
    switch (mode) {
        case ScalingMode::Fill: *dest = Rect{0, 0, viewWidth, viewHeight}; return;
        case ScalingMode::AspectFit: scale = std::min(viewWidth / vw, viewHeight / vh); break;
        case ScalingMode::AspectFill: scale = std::max(viewWidth / vw, viewHeight / vh); break;
        case ScalingMode::None: scale = 1; break;
    }
    const float w = vw * scale, h = vh * scale;
    Rect d{(viewWidth - w) / 2, (viewHeight - h) / 2, w, h};
    // Whatever falls outside the view is cut from the picture.
    if (d.x < 0) {
        // For a 200 by 100 picture in a 100 by 100 view under AspectFill, scale is 1 and d.x is
        // -50, so the source starts at x 50, 100 wide, and fills the view.
        source->x = -d.x / scale;
        source->width = viewWidth / scale;
        d.x = 0;
        d.width = viewWidth;
    }
    if (d.y < 0) {
        source->y = -d.y / scale;
        source->height = viewHeight / scale;
        d.y = 0;
        d.height = viewHeight;
    }
    *dest = d;
}

}  // namespace media
