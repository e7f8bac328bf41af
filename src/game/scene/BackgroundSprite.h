// BackgroundSprite: a sprite that draws itself with blending off, for an
// opaque picture under everything else.
#pragma once

#include "engine/sprites/CCSprite.h"

class BackgroundSprite : public CCSprite {
public:
    void draw() override;
};
