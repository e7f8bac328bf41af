/*
 * Draws a player's current video frame into a view. It re-uploads the texture only when the
 * frame's serial has changed or no texture exists yet. It then maps the frame into the bounds by
 * the player's scaling mode and draws it clipped to those bounds.
 */
#include "ads/AdWispMovieFrame.h"

void AdWispMovieFrame::draw(uikit::UIRenderer& renderer, media::MoviePlayer& player, CGRect bounds) {
    if (player.updateFrame() || !texture_.isValid()) {
        const media::VideoFrame& f = player.frame();
        // A zero-sized frame is never uploaded, so nothing draws before the first real frame
        // arrives.
        if (f.width > 0 && f.height > 0 && (f.serial != serial_ || !texture_.isValid())) {
            texture_.uploadRGBA(f.pixels.data(), f.width, f.height);
            serial_ = f.serial;
        }
    }
    if (!texture_.isValid()) return;
    const media::VideoFrame& f = player.frame();
    media::Rect source, dest;
    // placeVideo fills source with the part of the frame to show and dest relative to the bounds'
    // origin, which is why the origin is added below.
    media::placeVideo(player.scalingMode(), f.width, f.height, bounds.size.width, bounds.size.height, &source, &dest);
    renderer.pushClip(bounds);
    renderer.drawTexture(texture_, CGRectMake(source.x, source.y, source.width, source.height),
                         CGRectMake(bounds.origin.x + dest.x, bounds.origin.y + dest.y, dest.width, dest.height));
    renderer.popClip();
}
