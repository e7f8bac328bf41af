/*
 * Draws one point or line from a small array of x, y floats. Texturing and the colour array are
 * off during the draw, so the current GL colour applies untextured.
 */
#include "engine/nodes/CCDrawingPrimitives.h"

#include <GLES/gl.h>

namespace {
void drawVertices(const GLfloat* vertices, GLenum mode, GLsizei count) {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);

    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glDrawArrays(mode, 0, count);

    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}
}  // namespace

void ccDrawPoint(CGPoint point) {
    const GLfloat v[2] = {point.x, point.y};
    drawVertices(v, GL_POINTS, 1);
}

void ccDrawLine(CGPoint origin, CGPoint destination) {
    const GLfloat v[4] = {origin.x, origin.y, destination.x, destination.y};
    drawVertices(v, GL_LINES, 2);
}
