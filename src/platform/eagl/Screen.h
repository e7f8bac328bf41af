// The device screen shown in a desktop window.
//
// The game runs as on the original device: a portrait surface of 768 x 1024
// points (view coordinates: origin top left, y down) that the engine draws
// turned to landscape. The desktop window shows the device turned the same
// way, 1024 x 768, scaled to the window with its aspect kept (bars on the two
// sides that are too long). These pure functions do the geometry for both the
// presentation (eagl::GLSurface) and the input (uikit::EventPump).
#pragma once

#include <optional>

namespace eagl {

// The device's orientation numbers (as the director uses them).
enum class Orientation : int { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4 };

struct ScreenPoint {
    float x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// Where the device picture lies in the window, in window pixels (origin top
// left, y down); scale = window pixels per device point.
struct Letterbox {
    float x = 0, y = 0, width = 0, height = 0, scale = 0;
    bool operator==(const Letterbox&) const = default;
};

// A window's size in window pixels.
struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};

struct DeviceScreen {
    // The portrait surface in points.
    int portraitWidth = 768;
    int portraitHeight = 1024;
    // How the device is held; only the two landscape orientations turn it.
    Orientation orientation = Orientation::LandscapeLeft;

    // The size of the device as the window shows it (1024 x 768 in landscape).
    int shownWidth() const;
    int shownHeight() const;

    // The largest window of exactly the shown picture's aspect, in whole
    // pixels (multiples of the aspect's smallest whole step, 4 x 3 for
    // 1024 x 768), that fits an area of available width x height together
    // with the frame the window manager puts around it (frameWidth: the
    // left and right borders, frameHeight: title bar and bottom border).
    // Never smaller than one step; an unknown area (0 or less) gives the
    // shown size itself.
    WindowSize fittedWindowSize(int availableWidth, int availableHeight, int frameWidth = 0, int frameHeight = 0) const;

    // The largest picture of the shown size's aspect that fits the window,
    // centred. Window sizes of 0 or less give an empty box of scale 0.
    Letterbox letterbox(int windowWidth, int windowHeight) const;

    // A window pixel position (window coordinates as the input events give
    // them) -> the view point (portrait, y down). Points on the bars or
    // outside the window give nothing; with `clamp` they are moved to the
    // nearest edge of the picture instead (a drag that leaves the picture).
    std::optional<ScreenPoint> windowToView(float wx, float wy, int windowWidth, int windowHeight,
                                            bool clamp = false) const;

    // A point of the shown picture (origin top left, y down, in points of the
    // shown size) -> the view point; and the reverse.
    ScreenPoint shownToView(ScreenPoint shown) const;
    ScreenPoint viewToShown(ScreenPoint view) const;
};

}  // namespace eagl
