// Immediate drawing of one point or one line in the current model-view
// matrix, with the caller's current colour, line width and point size.
// Both leave the vertex array enabled and re-enable the colour and
// texture-coordinate arrays and GL_TEXTURE_2D, as the frame loop expects.
#pragma once

#include "platform/coregraphics/CGGeometry.h"

void ccDrawPoint(CGPoint point);
void ccDrawLine(CGPoint origin, CGPoint destination);
