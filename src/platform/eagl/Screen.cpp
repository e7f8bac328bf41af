/*
 * Pure geometry between three spaces: the portrait view, the turned "shown" picture and window
 * pixels. shownWidth and shownHeight swap the portrait size only for the two landscape
 * orientations. letterbox fits the shown picture into a window, and windowToView undoes that fit
 * before shownToView undoes the turn; viewToShown is the exact inverse of shownToView.
 * fittedWindowSize picks a whole-step window size of the shown aspect.
 */
#include "platform/eagl/Screen.h"

#include <algorithm>
#include <numeric>

namespace eagl {
namespace {

bool turned(Orientation o) { return o == Orientation::LandscapeLeft || o == Orientation::LandscapeRight; }

}  // namespace

int DeviceScreen::shownWidth() const { return turned(orientation) ? portraitHeight : portraitWidth; }
int DeviceScreen::shownHeight() const { return turned(orientation) ? portraitWidth : portraitHeight; }

WindowSize DeviceScreen::fittedWindowSize(int availableWidth, int availableHeight, int frameWidth,
                                          int frameHeight) const {
    const int w = shownWidth(), h = shownHeight();
    if (w <= 0 || h <= 0) return {};
    // An unknown area gives the shown size itself, e.g. 1024 x 768 in landscape.
    if (availableWidth <= 0 || availableHeight <= 0) return {w, h};
    // The gcd gives the aspect's smallest whole step: 1024 and 768 share 256, so a step is 4 x 3.
    // For an area of 1920 x 1080 with no frame: min(480, 360) = 360 steps, giving 1440 x 1080.
    const int step = std::gcd(w, h);
    const int stepWidth = w / step, stepHeight = h / step;
    const int roomWidth = availableWidth - std::max(frameWidth, 0);
    const int roomHeight = availableHeight - std::max(frameHeight, 0);
    // When the frame leaves no room, the quotients are zero or less; max keeps the window at one
    // step.
    const int steps = std::max(1, std::min(roomWidth / stepWidth, roomHeight / stepHeight));
    return {steps * stepWidth, steps * stepHeight};
}

Letterbox DeviceScreen::letterbox(int windowWidth, int windowHeight) const {
    if (windowWidth <= 0 || windowHeight <= 0 || shownWidth() <= 0 || shownHeight() <= 0) return {};
    float sx = float(windowWidth) / float(shownWidth());
    float sy = float(windowHeight) / float(shownHeight());
    Letterbox box;
    // The smaller scale makes the picture fit both ways. In a 1920 x 1080 window, 1024 x 768 gives
    // sx 1.875 and sy 1.40625, so the picture is 1440 x 1080 at x 240.
    box.scale = std::min(sx, sy);
    box.width = float(shownWidth()) * box.scale;
    box.height = float(shownHeight()) * box.scale;
    box.x = (float(windowWidth) - box.width) / 2.0f;
    box.y = (float(windowHeight) - box.height) / 2.0f;
    return box;
}

std::optional<ScreenPoint> DeviceScreen::windowToView(float wx, float wy, int windowWidth, int windowHeight,
                                                      bool clamp) const {
    Letterbox box = letterbox(windowWidth, windowHeight);
    if (box.scale <= 0) return std::nullopt;
    ScreenPoint shown{(wx - box.x) / box.scale, (wy - box.y) / box.scale};
    float w = float(shownWidth()), h = float(shownHeight());
    // The far edges count as outside here, but clamping can still give exactly w or h.
    bool inside = shown.x >= 0 && shown.y >= 0 && shown.x < w && shown.y < h;
    if (!inside) {
        if (!clamp) return std::nullopt;
        shown.x = std::clamp(shown.x, 0.0f, w);
        shown.y = std::clamp(shown.y, 0.0f, h);
    }
    return shownToView(shown);
}

// Landscape left: the portrait picture is turned a quarter counter-clockwise
// for showing, so its top-left corner lands at the bottom left of the window.
// Landscape right: a quarter clockwise. These match the engine's conversion
// from view to GL coordinates for orientations 3 and 4.
ScreenPoint DeviceScreen::shownToView(ScreenPoint s) const {
    float pw = float(portraitWidth), ph = float(portraitHeight);
    switch (orientation) {
    // With pw 768, the shown top left (0,0) maps to view (768,0), and the shown bottom left
    // (0,768) maps to the view origin.
    case Orientation::LandscapeLeft: return {pw - s.y, s.x};
    case Orientation::LandscapeRight: return {s.y, ph - s.x};
    case Orientation::PortraitUpsideDown: return {pw - s.x, ph - s.y};
    case Orientation::Portrait: break;
    }
    return s;
}

ScreenPoint DeviceScreen::viewToShown(ScreenPoint v) const {
    float pw = float(portraitWidth), ph = float(portraitHeight);
    switch (orientation) {
    // Inverse of the case above: view (768,0) comes back to shown (0,0).
    case Orientation::LandscapeLeft: return {v.y, pw - v.x};
    case Orientation::LandscapeRight: return {ph - v.y, v.x};
    case Orientation::PortraitUpsideDown: return {pw - v.x, ph - v.y};
    case Orientation::Portrait: break;
    }
    // Portrait leaves the point as it is.
    return v;
}

}  // namespace eagl
