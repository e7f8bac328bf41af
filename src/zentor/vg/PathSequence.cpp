#include "zentor/vg/PathSequence.h"

#include <cfloat>
#include <stdexcept>

namespace Zentor::VG {

void PathSequence::pushBack(std::shared_ptr<Path2D> const& piece)
{
    if (!piece)
        throw std::invalid_argument("Adding a null piece to a path sequence");
    float g = piece->getLength();
    pieces.push_back(piece);
    lengths.push_back(g);
    endsStale = true;
    length += g;
    bounds += piece->getBounds();
}

void PathSequence::pushFront(std::shared_ptr<Path2D> const& piece)
{
    if (!piece)
        throw std::invalid_argument("Adding a null piece to a path sequence");
    float g = piece->getLength();
    pieces.push_front(piece);
    lengths.push_front(g);
    endsStale = true;
    length += g;
    bounds += piece->getBounds();
}

std::pair<std::size_t, float> PathSequence::indexAndLocalParamAt(float t) const
{
    if (pieces.empty())
        throw std::runtime_error("The path sequence is empty");
    if (endsStale) {
        // The same sums, in the same order, as a walk from the first piece.
        ends.resize(lengths.size());
        float start = 0.0f;
        sorted = true;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            if (!(lengths[i] >= 0.0f))
                sorted = false;
            start += lengths[i];
            ends[i] = start;
        }
        endsStale = false;
    }

    // Piece i is chosen when its start lies beyond the target or the target
    // lies before its end (strictly, so a joint belongs to the later piece);
    // the last piece when no earlier one is. With ends that never decrease,
    // once a piece qualifies every later one does too, and the first one is
    // found by bisection.
    float target = getLength() * t;
    std::size_t last = pieces.size() - 1;
    auto qualifies = [&](std::size_t i) {
        float start = i == 0 ? 0.0f : ends[i - 1];
        return start > target || target < ends[i];
    };
    std::size_t index;
    std::size_t hint = lastIndex;
    if (sorted && hint <= last && (hint == last || qualifies(hint)) && (hint == 0 || !qualifies(hint - 1))) {
        // The piece of the previous lookup (flattening asks for nearby
        // parameters one after another): the first that qualifies.
        index = hint;
    } else if (sorted) {
        std::size_t lo = 0, hi = last;
        while (lo < hi) {
            std::size_t mid = lo + (hi - lo) / 2;
            if (qualifies(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        index = lo;
    } else {
        index = 0;
        while (index < last && !qualifies(index))
            ++index;
    }
    lastIndex = index;
    float start = index == 0 ? 0.0f : ends[index - 1];
    float g = lengths[index];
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
