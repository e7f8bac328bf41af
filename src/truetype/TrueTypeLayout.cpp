/*
 * Lays out attributed UTF-16 text into lines within a width and height, measuring it and, when
 * given a graphics context, drawing it. layout normalises the run starts, folds line breaks under
 * a one-line limit, and resolves each run's font, metrics, colours and underline. It then maps
 * every run to glyphs and advances through a per-call cache of cmap mappers. Lines are scanned one
 * at a time for breaks and overflow; the last may be tail-truncated with an ellipsis, and each
 * line is drawn piece by piece, run by run. size measures with no context and rounds up, while
 * draw first flips the text matrix and moves the origin to the target rect.
 */
#include "truetype/TrueTypeLayout.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "platform/coregraphics/CGColor.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/SFNT.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/UIColorObject.h"
#include "platform/uikit/UIFont.h"
#include "truetype/FontTables.h"
#include "truetype/TrueTypeStringDrawing.h"
#include "truetype/ZFont.h"
#include "truetype/ZText.h"

namespace ttlayout {

namespace {

using ns::plist::Value;

// The horizontal ellipsis, drawn after a tail-truncated last line.
constexpr char16_t kEllipsis = 0x2026;

// What layout needs of one run.
struct RunInfo {
    // The half-open range [start, end) of units in the text after any folding.
    std::size_t start = 0, end = 0;
    ZFont* font = nullptr;  // held by the attributes or the default font
    // These stay zero when the run has no font, so such a run adds no height.
    float leading = 0, ascender = 0;
    bool background = false;  // a background colour other than clear
    float backgroundColour[4] = {0, 0, 0, 0};
    // Opaque black unless a foreground colour is found, because colourOf leaves the array
    // untouched on failure.
    float foregroundColour[4] = {0, 0, 0, 1};
    bool underline = false;
};

// A colour attribute: a UIColor (as an object) or a CGColor.
bool colourOf(const Value* v, float rgba[4]) {
    // Returns false and leaves rgba as it was when the value is absent or holds neither kind of
    // colour; UIColor components are clamped to 0–1, while CGColor ones are taken as they are.
    if (!v) return false;
    if (const auto* colour = v->object<uikit::UIColorObject>()) {
        const uikit::UIColor c = colour->color();
        rgba[0] = std::clamp(c.r, 0.f, 1.f), rgba[1] = std::clamp(c.g, 0.f, 1.f);
        rgba[2] = std::clamp(c.b, 0.f, 1.f), rgba[3] = std::clamp(c.a, 0.f, 1.f);
        return true;
    }
    const auto* colour = v->object<CGColor>();
    if (!colour) return false;
    rgba[0] = colour->red(), rgba[1] = colour->green(), rgba[2] = colour->blue(), rgba[3] = colour->alpha();
    return true;
}

const Value* find(const ZAttributes* attributes, const std::string& key) {
    if (!attributes) return nullptr;
    auto it = attributes->find(key);
    return it == attributes->end() ? nullptr : &it->second;
}

// The cmap record of each font of one call, parsed once and shared by its runs.
class CmapCache {
public:
    // Keyed by the CGFont pointer, so runs that share a face share one mapper; a missing table or
    // bad version is reported through ns::assertionFailed.
    ztables::CmapMapper& mapperFor(CGFont* font) {
        auto found = entries_.find(font);
        if (found != entries_.end()) return found->second->mapper;
        auto table = font->tableForTag(cg::sfnt::tag("cmap"));
        switch (ztables::cmapTableStatus(table)) {
        case ztables::TableStatus::Missing:
            ns::assertionFailed(
                ns::format("CGFontCopyTableForTag returned NULL for 'cmap' tag in font %@", font->description()).c_str(),
                __FILE__, __LINE__);
        case ztables::TableStatus::BadVersion:
            ns::assertionFailed(ns::format("cmap table for font %@ has bad version number", font->description()).c_str(),
                                __FILE__, __LINE__);
        case ztables::TableStatus::Ok: break;
        }
        // The entry lives on the heap, so the returned reference stays valid when the map
        // rehashes, and the mapper's reference to the entry's own Cmap never moves.
        auto entry = std::make_unique<Entry>(ztables::chooseCmap(*table));
        ztables::CmapMapper& mapper = entry->mapper;
        entries_.emplace(font, std::move(entry));
        return mapper;
    }

private:
    struct Entry {
        // cmap is declared before mapper, so it is constructed first and the mapper binds to a
        // finished object.
        explicit Entry(const ztables::Cmap& c) : cmap(c), mapper(cmap) {}
        ztables::Cmap cmap;
        ztables::CmapMapper mapper;
    };
    std::unordered_map<CGFont*, std::unique_ptr<Entry>> entries_;
};

// With a one-line limit every line break becomes a space and CR LF one
// space; run indices after a removed LF move back with the text, and a run
// that covered only a removed LF disappears.
void foldLineBreaks(std::u16string& text, std::vector<std::size_t>& starts,
                    std::vector<const ZAttributes*>& attributes) {
    std::u16string out;
    out.reserve(text.size());
    // Maps every old index, plus the end, to its position in the folded text.
    std::vector<std::size_t> newIndex(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        newIndex[i] = out.size();
        const char16_t c = text[i];
        if (c == 0x0D && i + 1 < text.size() && text[i + 1] == 0x0A) {
            out += u' ';
            // The LF of a CR LF pair maps to just after the single space.
            newIndex[++i] = out.size();
        } else {
            out += ztext::isNewline(c) ? u' ' : c;
        }
    }
    newIndex[text.size()] = out.size();
    std::vector<std::size_t> movedStarts;
    std::vector<const ZAttributes*> movedAttributes;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t m = newIndex[starts[k]];
        // A start at or past the folded end has no text left, and later starts are larger still,
        // so the scan stops.
        if (k > 0 && m >= out.size()) break;
        // Colliding starts keep the later run's attributes: "a\r\nb" with runs at 0, 2 (the LF)
        // and 3 becomes "a b" with runs at 0 and 2, the second taking the attributes of the run at
        // 3.
        if (!movedStarts.empty() && movedStarts.back() == m) {
            movedAttributes.back() = attributes[k];
        } else {
            movedStarts.push_back(m);
            movedAttributes.push_back(attributes[k]);
        }
    }
    text = std::move(out);
    starts = std::move(movedStarts);
    attributes = std::move(movedAttributes);
}

}  // namespace

ZFont* defaultFont() {
    // Built once, on first use; the font is retained so it outlives the autorelease pool. If an
    // ns::AssertionError is thrown, the result stays null for the process, and runs without a font
    // attribute then have no font.
    static ZFont* font = []() -> ZFont* {
        try {
            ns::AutoreleasePool pool;
            ZFont* f = ZFont::fontWithUIFont(uikit::UIFont::systemFontOfSize(12.0f));
            f->retain();  // kept for the process
            return f;
        } catch (const ns::AssertionError&) {
            return nullptr;  // no face for the system font (logged)
        }
    }();
    return font;
}

std::vector<Run> runsOf(const ZAttributedString& string) {
    std::vector<Run> runs;
    runs.reserve(string.attributeRuns().size());
    // Each Run points at the string's own attributes, so the string must outlive the returned
    // vector.
    for (const auto& run : string.attributeRuns()) runs.push_back({run->index(), &run->attributes()});
    return runs;
}

CGSize layout(const Request& request, CGContext* context) {
    if (request.text.empty() || request.runs.empty()) return CGSize{0, 0};
    const float W = request.constrainedToSize.width, H = request.constrainedToSize.height;
    const int mode = request.lineBreakMode;

    // 1. The text, and the runs' first characters (kept increasing and inside).
    std::u16string text(request.text);
    std::vector<std::size_t> starts;
    std::vector<const ZAttributes*> attributes;
    for (const Run& r : request.runs) {
        // The first run always starts at 0, and a later one is dropped unless its index is above
        // the previous start and inside the text: indices 0, 5, 3 and 9 over 8 units keep 0 and 5.
        const std::size_t s = starts.empty() ? 0 : r.index;
        if (!starts.empty() && (s <= starts.back() || s >= text.size())) continue;
        starts.push_back(s);
        attributes.push_back(r.attributes);
    }
    if (request.maxLines == 1) foldLineBreaks(text, starts, attributes);
    const std::size_t n = text.size();
    if (n == 0) return CGSize{0, 0};

    // 2. Runs resolved: font, metrics, colours, underline.
    std::vector<RunInfo> runs(starts.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        RunInfo& info = runs[r];
        info.start = starts[r];
        info.end = r + 1 < runs.size() ? starts[r + 1] : n;
        const Value* font = find(attributes[r], ZFontAttributeName);
        // A font attribute that holds something other than a ZFont counts as none.
        info.font = font ? font->object<ZFont>() : nullptr;
        if (!info.font) info.font = defaultFont();
        if (info.font) {
            info.leading = info.font->leading();
            info.ascender = info.font->ascender();
        }
        // With ignoreColours, colours and underline are not resolved, so glyphs draw in the
        // context's current fill colour with no background or underline.
        if (!request.ignoreColours) {
            colourOf(find(attributes[r], ZForegroundColorAttributeName), info.foregroundColour);
            info.background = colourOf(find(attributes[r], ZBackgroundColorAttributeName), info.backgroundColour) &&
                              info.backgroundColour[3] > 0;
            if (const Value* u = find(attributes[r], ZUnderlineStyleAttributeName); u && u->isNumber())
                info.underline = u->toDouble() >= 1 || u->toDouble() <= -1;
        }
    }

    // Glyphs and advances, run by run in each run's font.
    std::vector<CGGlyph> glyphs(n, 0);
    // Left uninitialised here, because every slot is written below, either by the mapper or by the
    // fill for a run with no font.
    std::unique_ptr<bool[]> hasGlyph(new bool[n]);
    std::vector<float> advances(n, 0.0f);
    std::vector<int> designAdvances;
    CmapCache cmaps;
    for (const RunInfo& run : runs) {
        const std::size_t len = run.end - run.start;
        if (!run.font) {
            std::fill(hasGlyph.get() + run.start, hasGlyph.get() + run.end, false);
            continue;
        }
        cmaps.mapperFor(run.font->cgFont())
            .map(std::u16string_view(text).substr(run.start, len), glyphs.data() + run.start, hasGlyph.get() + run.start);
        designAdvances.resize(len);
        run.font->cgFont()->getGlyphAdvances(std::span<const CGGlyph>(glyphs.data() + run.start, len), designAdvances);
        const float ratio = run.font->ratio();
        for (std::size_t i = 0; i < len; ++i)
            advances[run.start + i] = hasGlyph[run.start + i] ? float(designAdvances[i]) * ratio : 0.0f;
    }
    auto runAt = [&](std::size_t i) {
        // Returns the index of the run that holds unit i; starts[0] is 0, so the result never
        // underflows.
        return std::size_t(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
    };
    auto keepsPairTogether = [&](std::size_t i) {
        // True at a low surrogate that follows a high one, where a break would split a code point.
        return i > 0 && ztext::isLowSurrogate(text[i]) && ztext::isHighSurrogate(text[i - 1]);
    };

    float heightSoFar = 0, widest = 0;
    int lineNumber = 0;
    bool last = false;
    std::size_t pos = 0;
    std::vector<CGGlyph> segmentGlyphs;
    while (pos < n && !last) {
        ++lineNumber;
        // maxLines 0 means no limit; a line can also become last further down when the next one
        // would not fit in height.
        const bool lastByCount = request.maxLines > 0 && lineNumber >= request.maxLines;
        last = lastByCount;

        // 3-4. Scan the line.
        std::size_t run = runAt(pos);
        // During the scan, this grows as later runs are entered; it serves only the overflow test
        // and is recomputed afterwards.
        float lineHeight = runs[run].leading;
        float width = 0;
        std::size_t breakAt = SIZE_MAX;
        float breakWidth = 0;
        std::size_t lineEnd = n, next = n;
        for (std::size_t i = pos;; ++i) {
            if (i >= n) {
                lineEnd = next = n;
                break;
            }
            if (run + 1 < runs.size() && runs[run + 1].start == i) {
                ++run;
                lineHeight = std::max(lineHeight, runs[run].leading);
            }
            const char16_t c = text[i];
            // LF and NEL end the line and are consumed; CR also consumes a following LF.
            if (c == 0x0A || c == 0x85) {
                lineEnd = i, next = i + 1;
                break;
            }
            if (c == 0x0D) {
                lineEnd = i, next = i + 1 < n && text[i + 1] == 0x0A ? i + 2 : i + 1;
                break;
            }
            // Break opportunities: before a run of spaces, and before a letter
            // or digit that follows punctuation.
            if (c == u' ') {
                // Only the first space in a run of spaces is an opportunity, recorded with the
                // width before it.
                if (i == pos || text[i - 1] != u' ') breakAt = i, breakWidth = width;
            } else if (i > pos && ztext::isAlphanumeric(c) && !ztext::isAlphanumeric(text[i - 1]) && text[i - 1] != u' ') {
                breakAt = i, breakWidth = width;
            }
            // Requiring i > pos lets every line take at least one unit, so the loop advances even
            // when one glyph is wider than W.
            if (i > pos && width + advances[i] > W && !keepsPairTogether(i)) {
                if (heightSoFar + lineHeight + runs[run].ascender > H) last = true;
                // A word break is used unless the mode is character wrap, no opportunity lies past
                // the line start, or the mode is clip on the last line; otherwise the line ends at
                // the overflowing unit.
                if (mode != ZLineBreakModeCharacterWrap && breakAt != SIZE_MAX && breakAt > pos &&
                    !(mode == ZLineBreakModeClip && last)) {
                    lineEnd = breakAt, width = breakWidth;
                    // The next line starts after the spaces at the break, which are drawn on
                    // neither line.
                    next = breakAt;
                    while (next < n && text[next] == u' ') ++next;
                } else {
                    lineEnd = next = i;
                }
                break;
            }
            width += advances[i];
        }

        // The line's own runs decide its height and ascender.
        const std::size_t firstRun = runAt(pos);
        // Only runs up to the line's last unit count here, because the scan may have entered runs
        // beyond lineEnd.
        const std::size_t lastRun = lineEnd > pos ? runAt(lineEnd - 1) : firstRun;
        lineHeight = 0;
        float ascender = 0;
        for (std::size_t r = firstRun; r <= lastRun; ++r) {
            lineHeight = std::max(lineHeight, runs[r].leading);
            ascender = std::max(ascender, runs[r].ascender);
        }
        if (next >= n || heightSoFar + lineHeight + runs[runAt(next)].ascender > H) last = true;

        // 5. Tail truncation of a last line that leaves text behind.
        bool ellipsis = false;
        CGGlyph ellipsisGlyph = 0;
        float ellipsisWidth = 0;
        // Fixed before trimming, so the ellipsis takes the style of the run that held the line's
        // last unit.
        const std::size_t ellipsisRun = lastRun;
        if (mode == ZLineBreakModeTailTruncation && last && next < n && runs[ellipsisRun].font) {
            ZFont* font = runs[ellipsisRun].font;
            ellipsisGlyph = cmaps.mapperFor(font->cgFont()).glyphFor(kEllipsis);
            int design = 0;
            font->cgFont()->getGlyphAdvances(std::span<const CGGlyph>(&ellipsisGlyph, 1), std::span<int>(&design, 1));
            ellipsisWidth = float(design) * font->ratio();
            // At least the line's first character (a surrogate pair whole) stays.
            const std::size_t minimumEnd = pos + (pos + 1 < n && keepsPairTogether(pos + 1) ? 2 : 1);
            // Trailing spaces and units are dropped until the width plus the ellipsis fits W: with
            // W 100, a width of 95 and an ellipsis of 10, units go until the width is at most 90.
            // A surrogate pair goes as one, and the line keeps at least minimumEnd.
            while (lineEnd > minimumEnd && (text[lineEnd - 1] == u' ' || width + ellipsisWidth > W)) {
                std::size_t drop = keepsPairTogether(lineEnd - 1) && lineEnd - 2 >= pos ? 2 : 1;
                if (lineEnd - drop < minimumEnd) break;
                for (std::size_t k = 0; k < drop; ++k) width -= advances[lineEnd - 1 - k];
                lineEnd -= drop;
            }
            width = std::max(width, 0.0f);
            width += ellipsisWidth;
            ellipsis = true;
        }

        // 6. Draw the line.
        if (context) {
            // Alignment is within W, and the width already includes any ellipsis.
            float x = request.alignment == ZTextAlignmentCenter  ? (W - width) * 0.5f
                      : request.alignment == ZTextAlignmentRight ? W - width
                                                                 : 0.0f;
            const float top = heightSoFar, baseline = heightSoFar + ascender;
            // Each piece sets its own font and size because neighbouring runs may use different
            // faces; x then moves right by the piece's summed advances.
            auto drawPiece = [&](const RunInfo& info, const CGGlyph* g, std::size_t count, float pieceWidth) {
                if (!info.font) return;
                context->setFont(info.font->cgFont());
                context->setFontSize(info.font->pointSize());
                if (!request.ignoreColours) {
                    if (info.background) {
                        const float* b = info.backgroundColour;
                        context->setRGBFillColor(b[0], b[1], b[2], b[3]);
                        // The background covers the piece's full line height, from the line's top.
                        context->fillRect(CGRectMake(x, top, pieceWidth, lineHeight));
                    }
                    const float* f = info.foregroundColour;
                    context->setRGBFillColor(f[0], f[1], f[2], f[3]);
                }
                context->showGlyphsAtPoint(x, baseline, g, count);
                // The underline is a bar one unit high, starting at the baseline.
                if (info.underline) context->fillRect(CGRectMake(x, baseline, pieceWidth, 1.0f));
                x += pieceWidth;
            };
            for (std::size_t r = firstRun; r <= lastRun && lineEnd > pos; ++r) {
                const std::size_t s = std::max(runs[r].start, pos), e = std::min(runs[r].end, lineEnd);
                if (s >= e) continue;
                segmentGlyphs.clear();
                float segmentWidth = 0;
                // Slots without a glyph are left out of the glyph list but still add their zero
                // advance.
                for (std::size_t i = s; i < e; ++i) {
                    if (hasGlyph[i]) segmentGlyphs.push_back(glyphs[i]);
                    segmentWidth += advances[i];
                }
                drawPiece(runs[r], segmentGlyphs.data(), segmentGlyphs.size(), segmentWidth);
            }
            if (ellipsis) drawPiece(runs[ellipsisRun], &ellipsisGlyph, 1, ellipsisWidth);
        }

        widest = std::max(widest, width);
        heightSoFar += lineHeight;
        pos = next;
    }
    return CGSize{widest, heightSoFar};
}

CGSize size(const Request& request) {
    const CGSize s = layout(request, nullptr);
    // Rounded up to whole units: 120.3 by 40.5 gives 121 by 41.
    return CGSize{std::ceil(s.width), std::ceil(s.height)};
}

CGSize draw(Request request, CGRect rect) {
    // The rect's size becomes the constraint; without a current context the text is only measured,
    // and that size is not rounded.
    request.constrainedToSize = rect.size;
    ns::Ref<CGContext> context = cg::currentContext();
    if (!context) return layout(request, nullptr);
    context->saveGState();
    struct Restore {
        CGContext* c;
        ~Restore() { c->restoreGState(); }
    } restore{context.get()};
    // Layout places lines with y growing downward, so the text matrix flips y to keep glyphs
    // upright, and the translation puts layout's origin at the rect's corner.
    context->setTextMatrix(CGAffineTransformMake(1, 0, 0, -1, 0, 0));
    context->translateCTM(rect.origin.x, rect.origin.y);
    context->setTextDrawingMode(CGTextDrawingMode::Fill);
    return layout(request, context.get());
}

}  // namespace ttlayout
