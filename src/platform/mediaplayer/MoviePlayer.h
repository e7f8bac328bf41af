// The movie player stand-in: one film played by GStreamer 1.22 (playbin),
// its pictures taken by an RGBA app sink for a view to draw, its sound sent
// to the desktop (to a silent sink when SDL_AUDIODRIVER is "dummy", as in
// the tests).
//
// Everything here runs on the main thread. The pipeline's bus is a read
// source of the main run loop, so the three notifications (load state,
// playback state, playback finished) reach the observer from the run loop.
// The film runs on GStreamer's own clock, except while a test has put a
// clock of its own in place of the process's monotonic clock: then it runs
// on that clock, as the run loop's timers do, and moves only as it moves.
// Decoders, demuxers and parsers come only from GStreamer's own core, -base
// and -good sets (the others are ranked out once, at start). A film that
// cannot be played gives exactly one finished-with-error, however many
// errors GStreamer posts, and leaves the player stopped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media {

// The numbering the callers compare with.
enum LoadState : unsigned { LoadStateUnknown = 0, LoadStatePlayable = 1, LoadStatePlaythroughOK = 2, LoadStateStalled = 4 };
enum class PlaybackState { Stopped = 0, Playing = 1, Paused = 2, Interrupted = 3, SeekingForward = 4, SeekingBackward = 5 };
enum class FinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };
enum class ScalingMode { None = 0, AspectFit = 1, AspectFill = 2, Fill = 3 };
enum class RepeatMode { None = 0, One = 1 };
// The controls a view of the player shows over the film (MovieControlsView):
// none, or the full-screen set (Done, play/pause and a position bar).
enum class ControlStyle { None = 0, Fullscreen = 2 };

class MoviePlayerObserver {
public:
    virtual ~MoviePlayerObserver() = default;
    virtual void loadStateChanged() {}
    virtual void playbackStateChanged() {}
    // `error` is empty when the film ended or was left.
    virtual void playbackFinished(FinishReason reason, const std::string& error) {}
};

// A picture of the film: RGBA rows, top row first, opaque.
struct VideoFrame {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    std::uint64_t serial = 0;  // grows with each new picture
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
};

// Where a film of videoWidth x videoHeight pixels goes in a view of
// viewWidth x viewHeight points: the part of the picture shown (`source`,
// pixels) and where it is drawn (`dest`, points), centred. None: natural
// size; AspectFit: whole picture, bars beside it; AspectFill: the view
// filled, the picture cropped; Fill: stretched to the view.
void placeVideo(ScalingMode mode, int videoWidth, int videoHeight, float viewWidth, float viewHeight, Rect* source,
                Rect* dest);

class MoviePlayer {
public:
    MoviePlayer();
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Whether GStreamer could start (false: every film fails at once).
    static bool available();

    // Not owned; cleared by its owner before it goes.
    void setObserver(MoviePlayerObserver* observer) { observer_ = observer; }

    // A file path, or a file:, http: or https: URL. Stops what plays.
    void setContentURL(const std::string& url);
    const std::string& contentURL() const { return url_; }

    void prepareToPlay();
    void play();
    void pause();
    void stop();

    // The player's own Done: the film stops and is reported finished, left
    // by the user (FinishReason::UserExited). Nothing without a film.
    void leave();

    LoadState loadState() const { return loadState_; }
    PlaybackState playbackState() const { return playbackState_; }
    // Seconds; 0 while unknown (a live stream has none).
    double duration() const;
    // While a seek is under way, the time it goes to.
    double currentPlaybackTime() const;
    // Moves the film to `seconds` (at once when loaded, else once it is).
    void setCurrentPlaybackTime(double seconds);
    // Whether the film can be moved to another time: known once it has
    // loaded; false for a stream without a length or one whose source
    // cannot seek (a live stream).
    bool isSeekable() const { return seekable_; }
    // Where play() starts after a stop or at the first play (-1: the start).
    void setInitialPlaybackTime(double seconds) { initialTime_ = seconds; }
    double initialPlaybackTime() const { return initialTime_; }
    void setRepeatMode(RepeatMode mode) { repeat_ = mode; }
    RepeatMode repeatMode() const { return repeat_; }
    void setShouldAutoplay(bool autoplay) { autoplay_ = autoplay; }
    bool shouldAutoplay() const { return autoplay_; }
    void setScalingMode(ScalingMode mode) { scaling_ = mode; }
    ScalingMode scalingMode() const { return scaling_; }
    void setControlStyle(ControlStyle style) { controlStyle_ = style; }
    ControlStyle controlStyle() const { return controlStyle_; }

    // Takes the newest picture when there is one; true when frame() is new.
    bool updateFrame();
    const VideoFrame& frame() const { return frame_; }

private:
    struct Pipeline;
    void build();
    void teardown();
    // Back to the start, stopped and finished (the pipeline, if any, ready).
    void halt();
    void handleBus();
    void setPlaybackState(PlaybackState state);
    void setLoadState(LoadState state);
    void fail(const std::string& error);
    void seek(double seconds, bool keyUnit);
    void updateSeeking();
    void finish(FinishReason reason, const std::string& error);

    MoviePlayerObserver* observer_ = nullptr;  // not retained
    std::string url_;
    std::unique_ptr<Pipeline> pipeline_;
    LoadState loadState_ = LoadStateUnknown;
    PlaybackState playbackState_ = PlaybackState::Stopped;
    double initialTime_ = -1;
    RepeatMode repeat_ = RepeatMode::None;
    ScalingMode scaling_ = ScalingMode::AspectFit;
    ControlStyle controlStyle_ = ControlStyle::None;
    bool autoplay_ = true;
    bool finished_ = false;  // the end (or a failure) was told since the last play
    bool atEnd_ = false;
    bool seekable_ = false;
    double duration_ = 0;     // known length, 0 while unknown
    double seekTarget_ = -1;  // where a seek under way goes, -1 when none
    VideoFrame frame_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace media
