#include "zentor/vg/PathSequence.h"

#include <cfloat>
#include <stdexcept>

namespace Zentor::VG {

void PathSequence::pushBack(std::shared_ptr<Path2D> const& piece)
{
    if (!piece)
        throw std::invalid_argument("Adding a null piece to a path sequence");
    pieces.push_back(piece);
    length += piece->getLength();
    bounds += piece->getBounds();
}

void PathSequence::pushFront(std::shared_ptr<Path2D> const& piece)
{
    if (!piece)
        throw std::invalid_argument("Adding a null piece to a path sequence");
    pieces.push_front(piece);
    length += piece->getLength();
    bounds += piece->getBounds();
}

std::pair<std::size_t, float> PathSequence::indexAndLocalParamAt(float t) const
{
    if (pieces.empty())
        throw std::runtime_error("The path sequence is empty");
    float target = getLength() * t;
    float start = 0.0f;
    std::size_t last = pieces.size() - 1;
    std::size_t index = last;
    float g = 0.0f;
    for (std::size_t i = 0; i < last; ++i) {
        g = pieces[i]->getLength();
        if (start > target || target < start + g) {
            index = i;
            break;
        }
        start += g;
    }
    if (index == last)
        g = pieces[last]->getLength();
    // A piece without length has one point: its start (not 0/0).
    float local = g > 0.0f ? (target - start) / g : 0.0f;
    return {index, local};
}

Point2D PathSequence::evaluate(float t) const
{
    auto [index, local] = indexAndLocalParamAt(t);
    return pieces[index]->evaluate(local);
}

Vector2D PathSequence::getTangent(float t) const
{
    auto [index, local] = indexAndLocalParamAt(t);
    return pieces[index]->getTangent(local);
}

Vector2D PathSequence::getNormal(float t) const
{
    auto [index, local] = indexAndLocalParamAt(t);
    return pieces[index]->getNormal(local);
}

float PathSequence::getClosest(Point2D const& p) const
{
    float best = FLT_MAX;
    float result = 0.0f;
    float offset = 0.0f;
    for (auto const& piece : pieces) {
        float L = piece->getLength();
        float u = piece->getClosest(p);
        Point2D q = piece->evaluate(u);
        float dx = q.x - p.x, dy = q.y - p.y;
        float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            result = offset + L * u;
        }
        offset += L;
    }
    // Without length every parameter is the same point.
    return offset > 0.0f ? result / offset : 0.0f;
}

} // namespace Zentor::VG
