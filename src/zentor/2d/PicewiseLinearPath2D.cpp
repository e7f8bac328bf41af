#include "zentor/2d/PicewiseLinearPath2D.h"

#include "zentor/2d/LineSegment2D.h"
#include "zentor/vg/Bernstein.h"
#include "zentor/vg/BezierCurve.h"
#include "zentor/vg/PathSequence.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace Zentor {

namespace {

// Deepest split of one parameter range; far below what float parameters can
// still tell apart for any sane path.
constexpr int MAX_DEPTH = 64;

float distance(Point2D const& a, Point2D const& b)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dy * dy + dx * dx);
}

float distanceSquared(Point2D const& a, Point2D const& b)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

bool finite(Point2D const& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

[[noreturn]] void throwNotFinite()
{
    throw std::runtime_error("The path has coordinates that are not finite numbers");
}

[[noreturn]] void throwJump(float m)
{
    char message[128];
    std::snprintf(message, sizeof message, "The path is not one continuous stroke: it jumps at parameter %g",
                  static_cast<double>(m));
    throw std::runtime_error(message);
}

// The path itself when it is exactly a PathSequence (a subclass may
// evaluate differently).
VG::PathSequence const* exactSequence(Path2D const& path)
{
    auto const* sequence = dynamic_cast<VG::PathSequence const*>(&path);
    return sequence && typeid(*sequence) == typeid(VG::PathSequence) ? sequence : nullptr;
}

// Any path, through its virtual calls.
struct AnyPath {
    Path2D const& path;
    Point2D evaluate(float t) const { return path.evaluate(t); }
    float getLength(float a, float b) const { return path.getLength(a, b); }
};

// A path sequence of Bezier curves and line segments (what the path data
// makes), evaluated as PathSequence::evaluate does: the same piece for each
// parameter (the first whose end lies beyond it, by bisection of the same
// running sums), the same local parameter and the same piece evaluation,
// without a virtual call on the way. Usable (ready()) only when every piece
// is of exactly those classes and the sums never decrease.
class SequenceOfPieces {
public:
    explicit SequenceOfPieces(VG::PathSequence const& sequence) : length(sequence.getLength())
    {
        auto const& all = sequence.getPieces();
        if (all.empty())
            return;
        pieces.reserve(all.size());
        float end = 0.0f;
        for (auto const& piece : all) {
            Piece p;
            Path2D const* raw = piece.get();
            if (typeid(*raw) == typeid(VG::BezierCurve)) {
                auto const& points = static_cast<VG::BezierCurve const*>(raw)->getControlPoints();
                p.controlPoints = points.data();
                p.count = points.size();
            } else if (typeid(*raw) == typeid(LineSegment2D)) {
                p.segment = static_cast<LineSegment2D const*>(raw);
            } else {
                return;
            }
            // The length the sequence read when the piece was added (pieces
            // do not change once built).
            p.length = raw->getLength();
            if (!(p.length >= 0.0f))
                return;
            p.start = end;
            end += p.length;
            p.end = end;
            pieces.push_back(p);
        }
        last = pieces.size() - 1;
        float const infinity = std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i <= last; ++i) {
            pieces[i].after = i == 0 ? -infinity : pieces[i - 1].end;
            pieces[i].before = i == last ? infinity : pieces[i].end;
        }
        usable = true;
    }

    bool ready() const { return usable; }

    // Inlined into the flattening loop: no call, no spilled registers.
    [[gnu::always_inline]] Point2D evaluate(float t) const
    {
        float target = length * t;
        // The sequence takes piece i when its start lies beyond the target
        // or the target lies before its end; with sums that never decrease
        // that is exactly when the target lies before its end. The piece of
        // the previous lookup is the first such piece (or the last piece)
        // more often than not.
        // (Both bounds are tested at once: one branch, not two.)
        Piece const* p = pieces.data() + hint;
        if (!(!(target < p->after) & (target < p->before)))
            p = pieces.data() + find(target);
        float local = p->length > 0.0f ? (target - p->start) / p->length : 0.0f;
        if (p->count == 4)
            return VG::bernstein(p->controlPoints, std::integral_constant<std::size_t, 4>(), local);
        return evaluateOther(*p, local);
    }

    float getLength(float a, float b) const { return (b - a) * length; }

private:
    struct Piece {
        Point2D const* controlPoints = nullptr;
        std::size_t count = 0;
        LineSegment2D const* segment = nullptr;
        float length = 0.0f;
        float start = 0.0f; // the running sum before the piece
        float end = 0.0f;   // and with it
        // The piece is the one of a target not before `after` (the end of
        // the piece before it) and before `before` (its end): -inf and +inf
        // at the first and the last piece.
        float after = 0.0f;
        float before = 0.0f;
    };

    // The first piece the target lies before the end of (the last piece
    // when there is none), by bisection; remembered for the next lookup.
    [[gnu::noinline]] std::size_t find(float target) const
    {
        // Mostly the target has moved on to the next piece.
        if (hint < last) {
            Piece const& next = pieces[hint + 1];
            if (!(target < next.after) && target < next.before)
                return ++hint;
        }
        std::size_t lo = 0, hi = last;
        while (lo < hi) {
            std::size_t mid = lo + (hi - lo) / 2;
            if (target < pieces[mid].end)
                hi = mid;
            else
                lo = mid + 1;
        }
        hint = lo;
        return lo;
    }

    [[gnu::noinline]] static Point2D evaluateOther(Piece const& p, float local)
    {
        if (p.segment)
            return p.segment->LineSegment2D::evaluate(local);
        return VG::bernstein(p.controlPoints, p.count, local);
    }

    float length;
    std::vector<Piece> pieces;
    std::size_t last = 0;
    bool usable = false;
    mutable std::size_t hint = 0;
};

// Flattens `path` between a and b, whose points are p0 and p1, into `sink`:
// each split evaluates the path once, at its middle, and hands that point
// to both halves. `path` gives evaluate(t) and getLength(a, b) as the path
// does: the path itself, or a copy of a path sequence's lookups that the
// compiler can see through (the same results, bit for bit).
template <class Curve, class Sink>
[[gnu::noinline]] void flatten(Curve const& path, float a, float b, Point2D p0, Point2D p1, float tolerance, float minLength,
             Sink& sink)
{
    // Every point is checked once, when it is evaluated; a range with a
    // point that is not finite would be refused before anything else.
    if (!finite(p0) || !finite(p1))
        throwNotFinite();
    // Depth first, first half first, so points arrive in key order. The
    // second halves wait on a stack: one per level of the ranges being
    // split, never more than MAX_DEPTH.
    // A second half starts where the first ends (at the key and point the
    // last stored range ended with): only its end is kept.
    struct Waiting {
        float b;
        Point2D p1;
        int depth;
    };
    Waiting waiting[MAX_DEPTH];
    int count = 0;
    int depth = 0;
    for (;;) {
        float chord = distance(p0, p1);
        float arc = path.getLength(a, b);
        if (!std::isfinite(arc))
            throwNotFinite();

        // A piece whose ends meet (a loop) is not short just because its chord is.
        // The tests are combined without a branch each (which way the split
        // goes depends on the path: every branch of it is one more chance to
        // be mispredicted), and are the same float comparisons as ever.
        float excess = arc - chord;
        bool done = (std::fabs(excess) <= tolerance) | ((chord <= minLength) & (excess <= minLength));
        float m = (a + b) * 0.5f;
        if (!done && ((m <= a) | (m >= b) | (depth >= MAX_DEPTH))) {
            // The range cannot be split any further.
            if (chord > minLength)
                throwJump(m);
            done = true;
        }
        if (!done) {
            Point2D pm = path.evaluate(m);
            if (!finite(pm))
                throwNotFinite();
            ++depth;
            waiting[count++] = Waiting{b, p1, depth};
            b = m;
            p1 = pm;
            continue;
        }
        sink.add(a, b, p0, p1, chord);
        if (count == 0)
            return;
        Waiting const& next = waiting[--count];
        a = b;
        p0 = p1;
        b = next.b;
        p1 = next.p1;
        depth = next.depth;
    }
}

} // namespace

void PicewiseLinearPath2D::clear()
{
    keys.clear();
    vertices.clear();
    pointMap.clear();
    length = 0.0f;
    bounds.clear();
}

std::size_t PicewiseLinearPath2D::lowerBound(float t) const
{
    // With no NaN among the keys this is std::map's lower_bound: for a NaN t
    // every "key < t" is false and the answer is the first point, as there.
    return static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), t) - keys.begin());
}

void PicewiseLinearPath2D::insertAt(std::size_t index, float t, Point2D const& p)
{
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(index), t);
    vertices.insert(vertices.begin() + static_cast<std::ptrdiff_t>(index), p);
    if (pointMapInUse)
        pointMap.emplace(t, p);
}

void PicewiseLinearPath2D::addPoint(float t, Point2D const& p)
{
    if (std::isnan(t))
        return;
    if (!keys.empty() && keys.back() == t)
        return; // the first point stored under a key wins (flattening adds each joint twice)
    if (keys.empty() || keys.back() < t) {
        // Appending after the last key (what flattening does): the running
        // sum in key order is the previous total plus the new chord, exactly
        // what a full pass gives.
        if (!keys.empty())
            length += distance(vertices.back(), p);
        keys.push_back(t);
        vertices.push_back(p);
        if (pointMapInUse)
            pointMap.emplace_hint(pointMap.end(), t, p);
    } else {
        std::size_t index = lowerBound(t);
        if (keys[index] == t)
            return; // the first point stored under a key wins
        insertAt(index, t, p);
        calculateLength(); // inserted before other points
    }
    bounds += Bounds2D::fromPoint(p);
}

void PicewiseLinearPath2D::calculateLength()
{
    length = 0.0f;
    for (std::size_t i = 1; i < vertices.size(); ++i)
        length += distance(vertices[i - 1], vertices[i]);
}

// Ranges added to the polyline as it stands, through addPoint where they
// do not simply continue it.
class PicewiseLinearPath2D::Appender {
public:
    explicit Appender(PicewiseLinearPath2D& path) : path(path) {}

    void add(float a, float b, Point2D const& p0, Point2D const& p1, float chord)
    {
        if (chained)
            path.appendRange(b, p1, chord);
        else
            chained = path.addRange(a, b, p0, p1, chord);
    }

private:
    PicewiseLinearPath2D& path;
    // Set once a range was appended after the last point: every range that
    // follows starts where the one before it ended, under the same key and
    // at the same point (handed down from the split between them).
    bool chained = false;
};

// The ranges of a flattening from empty: the first one's start, then the
// end of each, with the length summed and the bounds grown as addPoint
// does, in buffers of MAX_POINTS + 1 points that this thread keeps (a
// flattening inside another, through a path's own code, gets buffers of
// its own). finish() or the destructor (when the flattening is refused)
// copies them into the polyline.
class PicewiseLinearPath2D::FreshAppender {
public:
    explicit FreshAppender(PicewiseLinearPath2D& path) : path(path)
    {
        thread_local Buffers shared;
        buffers = shared.busy ? &own : &shared;
        buffers->busy = true;
        if (!buffers->keys) {
            buffers->keys.reset(new float[MAX_POINTS + 1]);
            buffers->sums.reset(new float[MAX_POINTS + 1]);
            buffers->vertices.reset(new Point2D[MAX_POINTS + 1]);
        }
        keys = buffers->keys.get();
        sums = buffers->sums.get();
        vertices = buffers->vertices.get();
    }

    ~FreshAppender()
    {
        if (!finished)
            finish();
        buffers->busy = false;
    }

    [[gnu::always_inline]] void add(float a, float b, Point2D const& p0, Point2D const& p1, float chord)
    {
        if (count == 0) {
            keys[0] = a;
            vertices[0] = p0;
            minX = maxX = p0.x;
            minY = maxY = p0.y;
            count = 1;
        }
        length += chord;
        keys[count] = b;
        vertices[count] = p1;
        sums[count - 1] = length;
        // Bounds2D's union with one more point.
        minX = std::min(minX, p1.x);
        minY = std::min(minY, p1.y);
        maxX = std::max(maxX, p1.x);
        maxY = std::max(maxY, p1.y);
        if (++count > MAX_POINTS)
            throw std::runtime_error("The path is too long to flatten");
    }

    // Copies the points, the length and the bounds into the polyline
    // (arrays of exactly their size).
    void finish()
    {
        finished = true;
        path.keys = std::vector<float>(keys, keys + count);
        path.vertices = std::vector<Point2D>(vertices, vertices + count);
        path.length = length;
        if (count > 0)
            path.bounds = Bounds2D(minX, minY, maxX, maxY);
        if (path.pointMapInUse) {
            for (std::size_t i = 0; i < count; ++i)
                path.pointMap.emplace_hint(path.pointMap.end(), keys[i], vertices[i]);
        }
    }

    // The length after each range, in order (one fewer than the points).
    float const* runningSums() const { return sums; }

private:
    struct Buffers {
        std::unique_ptr<float[]> keys, sums;
        std::unique_ptr<Point2D[]> vertices;
        bool busy = false;
    };

    PicewiseLinearPath2D& path;
    Buffers own;
    Buffers* buffers = nullptr;
    float* keys = nullptr;
    float* sums = nullptr;
    Point2D* vertices = nullptr;
    std::size_t count = 0;
    float length = 0.0f;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    bool finished = false;
};

void PicewiseLinearPath2D::addPointsFromPath(Path2D const& path, float a, float b, float tolerance,
                                             float minLength)
{
    Appender sink(*this);
    flattenInto(path, a, b, tolerance, minLength, sink);
}

template <class Sink>
void PicewiseLinearPath2D::flattenInto(Path2D const& path, float a, float b, float tolerance, float minLength,
                                       Sink& sink)
{
    if (auto const* sequence = exactSequence(path)) {
        SequenceOfPieces pieces(*sequence);
        if (pieces.ready()) {
            Point2D p0 = pieces.evaluate(a);
            Point2D p1 = pieces.evaluate(b);
            flatten(pieces, a, b, p0, p1, tolerance, minLength, sink);
            return;
        }
    }
    Point2D p0 = path.evaluate(a);
    Point2D p1 = path.evaluate(b);
    flatten(AnyPath{path}, a, b, p0, p1, tolerance, minLength, sink);
}

inline void PicewiseLinearPath2D::appendRange(float b, Point2D const& p1, float chord)
{
    length += chord;
    keys.push_back(b);
    vertices.push_back(p1);
    if (pointMapInUse)
        pointMap.emplace_hint(pointMap.end(), b, p1);
    // Bounds2D's union with one more point (they hold a point already).
    bounds.minX = std::min(bounds.minX, p1.x);
    bounds.minY = std::min(bounds.minY, p1.y);
    bounds.maxX = std::max(bounds.maxX, p1.x);
    bounds.maxY = std::max(bounds.maxY, p1.y);
    if (keys.size() > MAX_POINTS)
        throw std::runtime_error("The path is too long to flatten");
}

bool PicewiseLinearPath2D::addRange(float a, float b, Point2D const& p0, Point2D const& p1, float chord)
{
    if (!keys.empty() && keys.back() == a && a < b && std::memcmp(&vertices.back(), &p0, sizeof p0) == 0) {
        // The usual case: the range starts where the last one ended (p0 is
        // already stored under a), so addPoint would append p1 under b and
        // add this very chord to the length.
        appendRange(b, p1, chord);
        return true;
    }
    addPoint(a, p0);
    addPoint(b, p1);
    if (keys.size() > MAX_POINTS)
        throw std::runtime_error("The path is too long to flatten");
    return false;
}

void PicewiseLinearPath2D::buildFromPath(Path2D const& path, float tolerance, float minLength)
{
    buildFromPath(path, tolerance, minLength, false);
}

void PicewiseLinearPath2D::buildFromPath(Path2D const& path, float tolerance, float minLength, bool byLength)
{
    clear();
    // Flattening appends point by point: into buffers this thread keeps,
    // so nothing grows step by step; the polyline gets copies of exactly
    // the size needed (also of what was flattened when the path is
    // refused).
    FreshAppender sink(*this);
    flattenInto(path, 0.0f, 1.0f, tolerance, minLength, sink);
    sink.finish();
    if (byLength)
        normalizeWithSums(sink.runningSums());
}

std::shared_ptr<PicewiseLinearPath2D> PicewiseLinearPath2D::fromPath(Path2D const& path, float tolerance,
                                                                     float minLength)
{
    auto result = std::make_shared<PicewiseLinearPath2D>();
    result->buildFromPath(path, tolerance, minLength);
    return result;
}

std::shared_ptr<PicewiseLinearPath2D> PicewiseLinearPath2D::fromPathByLength(Path2D const& path, float tolerance,
                                                                             float minLength)
{
    auto result = std::make_shared<PicewiseLinearPath2D>();
    result->buildFromPath(path, tolerance, minLength, true);
    return result;
}

void PicewiseLinearPath2D::normalizeWithSums(float const* sums)
{
    if (length == 0.0f || !std::isfinite(length))
        return;
    // As normalizeLength: the key of point i is the chord sum up to it over
    // the length (the same sums, added in the same order while flattening).
    std::size_t n = keys.size();
    float* out = keys.data();
    float const* in = sums;
    float total = length;
    out[0] = 0.0f / total;
    bool repeated = false;
    for (std::size_t i = 1; i < n; ++i) {
        out[i] = in[i - 1] / total;
        repeated |= out[i] == out[i - 1];
    }
    // Keys never decrease; a point whose key equals the one before it is
    // dropped (the first of equal keys stays), and the length is then summed
    // again over the points kept.
    std::size_t kept = n;
    if (repeated) {
        kept = 1;
        while (kept < n && out[kept] != out[kept - 1])
            ++kept;
    }
    // With every point kept the length is the last sum already.
    if (kept < n) {
        for (std::size_t i = kept + 1; i < n; ++i) {
            if (out[i] == out[kept - 1])
                continue;
            out[kept] = out[i];
            vertices[kept] = vertices[i];
            ++kept;
        }
        keys.resize(kept);
        vertices.resize(kept);
        calculateLength();
    }
    if (pointMapInUse) {
        pointMap.clear();
        for (std::size_t i = 0; i < keys.size(); ++i)
            pointMap.emplace_hint(pointMap.end(), keys[i], vertices[i]);
    }
}

void PicewiseLinearPath2D::normalizeLength()
{
    if (length == 0.0f || !std::isfinite(length))
        return;
    // Keys never decrease; a point whose key equals the one kept before it
    // (a zero chord) is dropped, as an insertion under a taken key is.
    float s = 0.0f;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        float key = s / length;
        // Same chords summed in the same order as calculateLength: the last
        // key is exactly 1.
        if (i + 1 < vertices.size())
            s += distance(vertices[i], vertices[i + 1]);
        if (kept > 0 && keys[kept - 1] == key)
            continue;
        keys[kept] = key;
        vertices[kept] = vertices[i];
        ++kept;
    }
    bool dropped = kept < vertices.size();
    keys.resize(kept);
    vertices.resize(kept);
    // With every point kept, s is calculateLength's sum already.
    if (dropped)
        calculateLength();
    else
        length = s;
    if (pointMapInUse) {
        pointMap.clear();
        for (std::size_t i = 0; i < keys.size(); ++i)
            pointMap.emplace_hint(pointMap.end(), keys[i], vertices[i]);
    }
}

std::map<float, Point2D> const& PicewiseLinearPath2D::getPoints() const
{
    if (!pointMapInUse) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            pointMap.emplace_hint(pointMap.end(), keys[i], vertices[i]);
        pointMapInUse = true;
    }
    return pointMap;
}

Point2D PicewiseLinearPath2D::evaluate(float t) const
{
    if (keys.empty())
        return Point2D(0.0f, 0.0f);
    std::size_t i = lowerBound(t);
    if (i == keys.size())
        return vertices.back();
    if (i == 0)
        return vertices[0];
    float u = (t - keys[i - 1]) / (keys[i] - keys[i - 1]);
    Point2D const& p0 = vertices[i - 1];
    Point2D const& p1 = vertices[i];
    return Point2D(p0.x + (p1.x - p0.x) * u, p0.y + (p1.y - p0.y) * u);
}

Vector2D PicewiseLinearPath2D::getTangent(float t) const
{
    if (keys.empty())
        return Vector2D(0.0f, 0.0f);
    std::size_t i = lowerBound(t);
    if (i == keys.size())
        return Vector2D(0.0f, 0.0f);
    if (i == 0)
        ++i;
    if (i == keys.size())
        return Vector2D(0.0f, 0.0f); // a single point has no direction
    Point2D const& p0 = vertices[i - 1];
    Point2D const& p1 = vertices[i];
    return Vector2D(p1.x - p0.x, p1.y - p0.y).normal();
}

Vector2D PicewiseLinearPath2D::getNormal(float t) const
{
    Vector2D tangent = getTangent(t);
    return Vector2D(-tangent.y, tangent.x);
}

float PicewiseLinearPath2D::getClosest(Point2D const& p) const
{
    if (keys.empty())
        return 0.0f;
    float best = FLT_MAX;
    float result = 0.0f;
    if (keys.size() == 1)
        return keys[0];
    for (std::size_t i = 1; i < keys.size(); ++i) {
        Point2D const& p0 = vertices[i - 1];
        Point2D const& p1 = vertices[i];
        // Skip a segment only when it cannot come nearer than the best so
        // far: it lies within half its length of its midpoint. (Both ends
        // being far away is no proof: a long segment may pass close by.)
        Point2D mid((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f);
        float reach = std::sqrt(distanceSquared(mid, p)) - distance(p0, p1) * 0.5f;
        if (reach > 0.0f && reach * reach >= best)
            continue;
        LineSegment2D segment(p0, p1);
        float u = segment.getClosest(p);
        float d = distanceSquared(segment.evaluate(u), p);
        if (d < best) {
            best = d;
            result = keys[i - 1] + u * (keys[i] - keys[i - 1]);
        }
    }
    return result;
}

float PicewiseLinearPath2D::getLength(float a, float b) const
{
    if (keys.size() < 2)
        return 0.0f;
    // Parameters outside the keys count from the first or up to the last point.
    a = std::fmax(a, keys.front());
    b = std::fmin(b, keys.back());
    if (!(a < b))
        return 0.0f;

    // Segments ending before a add nothing: start at the first one that
    // reaches a (its end key is the first key >= a after the first point).
    std::size_t first = static_cast<std::size_t>(std::lower_bound(keys.begin() + 1, keys.end(), a) - keys.begin());
    float total = 0.0f;
    bool started = false;
    for (std::size_t i = first; i < keys.size(); ++i) {
        float k0 = keys[i - 1], k1 = keys[i];
        float e = distance(vertices[i - 1], vertices[i]);
        bool aIn = k0 <= a && a <= k1;
        bool bIn = k0 <= b && b <= k1;
        if (aIn && bIn)
            return e * (b - a) / (k1 - k0);
        if (!aIn && bIn)
            return total + e * (b - k0) / (k1 - k0);
        if (a < k0) {
            if (started)
                total += e;
        } else if (aIn) {
            started = true;
            total += e * (k1 - a) / (k1 - k0);
        }
    }
    return total;
}

} // namespace Zentor
