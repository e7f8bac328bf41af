/*
 * Draws each runway of the set airport as coloured polylines, sampling each path at evenly spaced
 * parameters; null runways and paths are skipped.
 */
#include "game/scene/PathsNode.h"

#include <GLES/gl.h>

#include "engine/nodes/CCDrawingPrimitives.h"

void PathsNode::draw() {
    if (!airport_) return;
    for (const auto& runway : airport_->runways) {
        if (!runway) continue;
        glColor4f(0, 1, 1, 1);
        for (const auto& path : runway->enabledTaxiPaths) drawPath(path);
        for (const auto& path : runway->taxiBackPaths) drawPath(path);
        glColor4f(0, 0, 0, 1);
        drawPath(runway->approachPath);
        drawPath(runway->leavePath);
        glColor4f(0, 1, 0, 1);
        drawPath(runway->getLandingPath());
        drawPath(runway->getTakeOffPath());
        glColor4f(0, 0, 1, 1);
        drawPath(runway->lineUpPath);
    }
    // The frame loop draws every other node in opaque white.
    glColor4f(1, 1, 1, 1);
}

void PathsNode::drawPath(const std::shared_ptr<Zentor::Path2D>& path) {
    if (!path) return;
    // The line width is global GL state, so it stays at 2 for later drawing.
    glLineWidth(2.0f);
    constexpr int kSegments = 128;
    for (int i = 0; i < kSegments; ++i) {
        // t runs from 0 to 127/128 and each segment ends at t + 1/128, so the last one reaches t =
        // 1.
        const float t = float(i) / kSegments;
        const Zentor::Point2D a = path->evaluate(t);
        const Zentor::Point2D b = path->evaluate(t + 1.0f / kSegments);
        ccDrawLine(CGPointMake(a.x, a.y), CGPointMake(b.x, b.y));
    }
}

void PathsNode::drawPoint(Zentor::Point2D point) { ccDrawPoint(CGPointMake(point.x, point.y)); }
