// Util: the device questions the start-up, the level bundles and the game
// screen ask. The phone questions read the director's window, so they answer
// NO until the director has its OpenGL ES view.
#pragma once

class Util {
public:
    // The device's interface idiom is the pad's.
    static bool isiPad();
    // A screen of scale 1 and a director window 480 points wide.
    static bool isiPhone();
    // A screen of scale 2 and a director window 480 points wide.
    static bool isiPhone4();
};
