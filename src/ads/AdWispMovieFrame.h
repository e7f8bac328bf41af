// A film's picture on screen: the player's newest frame uploaded into a
// texture (only when a new one arrived) and drawn into a view's bounds,
// placed by the player's scaling mode. Used by the ad's movie view and the
// video page's player view.
#pragma once

#include <cstdint>

#include "platform/mediaplayer/MoviePlayer.h"
#include "platform/uikit/UIRenderer.h"

class AdWispMovieFrame {
public:
    // Draws nothing until the player has shown a frame.
    void draw(uikit::UIRenderer& renderer, media::MoviePlayer& player, CGRect bounds);

private:
    uikit::UITexture texture_;
    std::uint64_t serial_ = 0;  // of the frame in the texture
};
