// The device the program presents itself as, and the device queries.
//
// A profile fixes the interface idiom, the screen (in points, landscape, and
// its scale), the model names and the system version. The default is a pad:
// 1024 x 768 points, scale 1. Phone profiles, 480 x 320 points at scale 1
// ("phone") or 2 ("phone2x"), are chosen with VELMORA_DEVICE=phone|phone2x
// (read at first use) or, in tests, with DeviceProfile::setCurrent.
//
// The unique identifier is made once per home folder (40 hex digits, kept in
// "<home>/Application Support/device-identifier"), so two homes are two
// devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

struct ScreenSize {
    float width = 0;
    float height = 0;
    bool operator==(const ScreenSize&) const = default;
};

// A rectangle on the screen, in points.
struct ScreenRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct DeviceProfile {
    std::string name;                // "pad", "phone", "phone2x"
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Pad;
    ScreenSize screenSize;           // points, landscape (width > height)
    float scale = 1;                 // pixels per point
    std::string model;               // "iPad", "iPhone"
    std::string machine;             // the hardware model string ("iPad1,1")
    std::string systemName;
    std::string systemVersion;       // compared numerically ("4.3")
    // The status bar's thickness in points; 0 when it is hidden (the game
    // hides it, so every built-in profile has 0).
    float statusBarHeight = 0;

    // The screen as a portrait screen reports its bounds (height x width).
    ScreenSize portraitScreenSize() const { return {screenSize.height, screenSize.width}; }

    static DeviceProfile pad();
    static DeviceProfile phone();
    static DeviceProfile phone2x();
    // "pad", "phone" or "phone2x"; nothing for any other name.
    static std::optional<DeviceProfile> named(std::string_view name);

    // The profile the device queries read: the one set with setCurrent, else
    // the one VELMORA_DEVICE names (a pad when unset; an unknown name is
    // logged and gives a pad).
    static DeviceProfile current();
    static void setCurrent(const DeviceProfile& profile);
    // Forgets setCurrent; the next current() reads VELMORA_DEVICE again.
    static void resetCurrent();
};

// The device queries, answered from DeviceProfile::current().
namespace device {

UserInterfaceIdiom userInterfaceIdiom();
std::string model();
std::string machine();
std::string systemName();
std::string systemVersion();
ScreenSize screenSize();
float screenScale();
// The status bar's frame in the portrait screen's coordinates (y down from
// the top of the portrait screen). The program runs in landscape, so a shown
// bar is a strip along the long side, statusBarHeight wide; a hidden bar
// gives a zero frame.
ScreenRect statusBarFrame();
// This home's identifier, made on first use. A home that can neither give
// nor take one (read-only, full) gets one kept in memory: reported as a save
// failure (Home.h), and the same for the rest of the run.
std::string uniqueIdentifier();

// The identifier kept in `file`, made with `random` (fills a buffer) when the
// file is missing or damaged. When two processes make one at once, the first
// file written wins and both answer with it. Throws
// ns::Exception("HomeUnavailable") when it cannot be written.
std::string loadOrCreateIdentifier(const std::string& file,
                                   const std::function<void(std::uint8_t*, std::size_t)>& random);

}  // namespace device

}  // namespace ns
