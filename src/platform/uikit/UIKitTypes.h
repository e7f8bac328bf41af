// Small value types and the platform's enumeration values shared by the
// UIKit stand-in: colours, edge insets, index paths, and the numbers that
// screens and layout files use (states, events, alignments, masks).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Range.h"

namespace uikit {

// A colour with straight (not premultiplied) alpha, components 0..1.
struct UIColor {
    float r = 0, g = 0, b = 0, a = 0;

    static UIColor colorWithRed(float r, float g, float b, float a) { return {r, g, b, a}; }
    static UIColor colorWithWhite(float white, float alpha) { return {white, white, white, alpha}; }
    static UIColor clearColor() { return {0, 0, 0, 0}; }
    static UIColor blackColor() { return {0, 0, 0, 1}; }
    static UIColor whiteColor() { return {1, 1, 1, 1}; }
    static UIColor grayColor() { return {0.5f, 0.5f, 0.5f, 1}; }
    static UIColor darkGrayColor() { return {1.f / 3, 1.f / 3, 1.f / 3, 1}; }
    static UIColor lightGrayColor() { return {2.f / 3, 2.f / 3, 2.f / 3, 1}; }
    static UIColor redColor() { return {1, 0, 0, 1}; }
    static UIColor greenColor() { return {0, 1, 0, 1}; }
    static UIColor blueColor() { return {0, 0, 1, 1}; }
    static UIColor yellowColor() { return {1, 1, 0, 1}; }

    UIColor colorWithAlphaComponent(float alpha) const { return {r, g, b, alpha}; }
    bool operator==(const UIColor&) const = default;
};

// Parses "#rgb", "#rrggbb", "#rrggbbaa", a named colour ("clear", "black",
// "white", "gray", "darkGray", "lightGray", "red", "green", "blue",
// "yellow") or "white W [A]" / "rgb R G B [A]" with components 0..1.
std::optional<UIColor> parseColor(const std::string& text);

struct UIEdgeInsets {
    float top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const UIEdgeInsets&) const = default;
};

// A row in a section (tables have one section here).
struct NSIndexPath {
    int section = 0;
    int row = 0;
    static NSIndexPath indexPathForRow(int row, int section = 0) { return {section, row}; }
    bool operator==(const NSIndexPath&) const = default;
};

// Text fields give their edit ranges (NSRange) in code points.

enum class UIInterfaceOrientation : int { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

inline bool UIInterfaceOrientationIsLandscape(int o) { return o == 3 || o == 4; }

// Autoresizing mask bits.
enum : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class UIViewContentMode : int {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

enum class UITextAlignment : int { Left = 0, Center = 1, Right = 2 };

enum class UILineBreakMode : int {
    WordWrap = 0,
    CharacterWrap = 1,
    Clip = 2,
    HeadTruncation = 3,
    TailTruncation = 4,
    MiddleTruncation = 5,
};

// How a one-line label that shrinks its text to fit keeps it in place.
enum class UIBaselineAdjustment : int { AlignBaselines = 0, AlignCenters = 1, None = 2 };

enum class UIViewAnimationCurve : int { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

// Control states (bits; Normal is 0).
enum : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

// Control events (bits).
enum : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchDragInside = 1 << 2,
    UIControlEventTouchDragOutside = 1 << 3,
    UIControlEventTouchDragEnter = 1 << 4,
    UIControlEventTouchDragExit = 1 << 5,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
    UIControlEventAllTouchEvents = 0x00000FFF,
    UIControlEventAllEditingEvents = 0x000F0000,
    UIControlEventAllEvents = 0xFFFFFFFF,
};

enum class UIButtonType : int { Custom = 0, RoundedRect = 1 };

enum class UITextBorderStyle : int { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };

enum class UIActivityIndicatorViewStyle : int { WhiteLarge = 0, White = 1, Gray = 2 };

enum class UIModalTransitionStyle : int { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

enum class UITableViewScrollPosition : int { None = 0, Top = 1, Middle = 2, Bottom = 3 };

enum class UITableViewCellStyle : int { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };

enum class UITableViewCellSelectionStyle : int { None = 0, Blue = 1, Gray = 2 };

enum class UITableViewStyle : int { Plain = 0, Grouped = 1 };

enum class UITableViewCellSeparatorStyle : int { None = 0, SingleLine = 1 };

// The platform's default duration of a view animation.
inline constexpr double kUIViewDefaultAnimationDuration = 0.2;

}  // namespace uikit
