/*
 * Renders templates by walking the text from one tag to the next: the ICU-based matcher finds the
 * next marker or expression inside the remaining range, the text before it is copied to the
 * output, expressions are resolved through a chain of variable scopes and run through an optional
 * filter, and markers go to the handler registered under their name. A marker handler can open or
 * close blocks, toggle output, add variables and move the point where scanning resumes, which is
 * how loops and conditionals jump around. Output length, backward jumps and characters scanned
 * each have a cap that stops rendering early. Marker and filter handlers can also be built by name
 * from a process-wide registry of factories.
 */
#include "promo/VXTemplateEngine.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/foundation/Exception.h"
#include "promo/PTTemplating.h"
#include "promo/PTUnicode.h"
#include "promo/VXTemplateStandardFilters.h"
#include "promo/VXTemplateStandardMarkers.h"

const char* const VXTemplateEngineErrorDomain = "VXTemplateEngineErrorDomain";

namespace {

// Splits a dotted path and always yields at least one part: "a.b" gives ["a", "b"], "" gives [""],
// and "a." gives ["a", ""].
std::vector<std::string_view> components(std::string_view name) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = name.find('.', start);
        out.push_back(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

std::optional<std::size_t> arrayIndex(std::string_view component, std::size_t count) {
    // Only plain digit strings of up to 18 characters are indices, which keeps stoull from
    // overflowing; "01" is index 1, and an index at or past count is rejected.
    if (component.empty() || component.size() > 18 ||
        !std::all_of(component.begin(), component.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::size_t index = std::stoull(std::string(component));
    if (index >= count) return std::nullopt;
    return index;
}

const PTValue* step(const PTValue& value, std::string_view component) {
    // Dictionaries step by key and arrays by numeric index; a step into any other value fails.
    if (value.isDictionary()) return value.asDictionary().find(component);
    if (value.isArray()) {
        const PTArray& a = value.asArray();
        if (auto i = arrayIndex(component, a.size())) return &a[*i];
    }
    return nullptr;
}

PTValue* mutableStep(PTValue& value, std::string_view component) {
    if (value.isDictionary()) {
        // A missing key yields nullptr instead of reaching into the mutable dictionary.
        if (!value.asDictionary().contains(component)) return nullptr;
        return value.mutableDictionary().find(component);
    }
    if (value.isArray()) {
        if (auto i = arrayIndex(component, value.asArray().size())) return &value.mutableArray()[*i];
    }
    return nullptr;
}

std::string joined(const std::vector<std::string>& names, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += separator;
        out += names[i];
    }
    return out;
}

}  // namespace

// --- engine -------------------------------------------------------------------

VXTemplateEngine::VXTemplateEngine() {
    loadMarker(std::make_shared<VXTemplateStandardMarkers>(*this));
    loadFilter(std::make_shared<VXTemplateStandardFilters>());
}

void VXTemplateEngine::loadMarker(std::shared_ptr<VXTemplateMarker> marker) {
    if (!marker) return;
    // A later handler claiming the same marker name replaces the earlier one; loadedMarkers_ keeps
    // each handler once for the end-of-template notification.
    for (const std::string& name : marker->markers()) markers_[name] = marker;
    if (std::find(loadedMarkers_.begin(), loadedMarkers_.end(), marker) == loadedMarkers_.end())
        loadedMarkers_.push_back(marker);
}

void VXTemplateEngine::loadFilter(std::shared_ptr<VXTemplateFilter> filter) {
    if (!filter) return;
    for (const std::string& name : filter->filters()) filters_[name] = filter;
}

std::optional<PTValue> VXTemplateEngine::objectForKey(std::string_view key) const {
    if (const PTValue* v = globals_.find(key)) return *v;
    return std::nullopt;
}

void VXTemplateEngine::addEntriesFromDictionary(const PTDictionary& entries) {
    for (const auto& [key, value] : entries) globals_.set(key, value);
}

void VXTemplateEngine::reportError(int code, const std::string& message, bool continuing) {
    if (!delegate) return;
    // Without a delegate, errors are dropped; fatal ones get a "Fatal Error: " prefix on the
    // message.
    PTError error{VXTemplateEngineErrorDomain, code, continuing ? message : "Fatal Error: " + message, {}};
    delegate->templateEngineEncounteredError(*this, error, continuing);
}

// Scope order for a name's first part: the caller's template variables, then globals, then open
// blocks from innermost outward, so a passed-in "true" shadows the global one.
const PTDictionary* VXTemplateEngine::containerFor(std::string_view first) const {
    if (templateVariables_.contains(first)) return &templateVariables_;
    if (globals_.contains(first)) return &globals_;
    for (auto it = openBlocks_.rbegin(); it != openBlocks_.rend(); ++it)
        if (it->vars.contains(first)) return &it->vars;
    return nullptr;
}

PTDictionary* VXTemplateEngine::containerFor(std::string_view first) {
    return const_cast<PTDictionary*>(std::as_const(*this).containerFor(first));
}

std::optional<PTValue> VXTemplateEngine::resolveVariable(std::string_view name) const {
    // Example: "user.items.0" finds the scope holding "user", steps into its "items" key, then
    // takes element 0 of that array.
    auto parts = components(name);
    const PTDictionary* container = containerFor(parts[0]);
    if (!container) return std::nullopt;
    const PTValue* value = container->find(parts[0]);
    for (std::size_t i = 1; value && i < parts.size(); ++i) value = step(*value, parts[i]);
    if (!value) return std::nullopt;
    return *value;
}

void VXTemplateEngine::setValueForVariable(PTValue value, std::string_view name, bool forceCurrentStackFrame) {
    if (!forceCurrentStackFrame) {
        auto parts = components(name);
        // An existing variable is updated in whichever scope already holds its first part; only
        // when nothing matches does the value land in the innermost frame.
        if (PTDictionary* container = containerFor(parts[0])) {
            if (parts.size() == 1) {
                const PTValue* existing = container->find(parts[0]);
                // The scope was found by this very key, so existing is non-null here; an equal
                // value leaves the scope untouched.
                if (!(*existing == value)) container->set(std::string(parts[0]), std::move(value));
                return;
            }
            // Walk to the holder of the last component, then replace it there.
            PTValue* holder = container->find(parts[0]);
            // Walks every part but the last; if the last part does not already exist under its
            // holder, the code falls through and stores the whole dotted name as one flat key.
            for (std::size_t i = 1; holder && i + 1 < parts.size(); ++i) holder = mutableStep(*holder, parts[i]);
            const PTValue* existing = holder ? step(*holder, parts.back()) : nullptr;
            if (existing) {
                if (!(*existing == value)) {
                    if (holder->isArray()) {
                        *mutableStep(*holder, parts.back()) = std::move(value);
                    } else {
                        holder->mutableDictionary().set(std::string(parts.back()), std::move(value));
                    }
                }
                return;
            }
        }
    }
    // Example: setting "a.b" with no "a" in scope stores the key "a.b" itself in the innermost
    // block's frame, or in the template variables when no block is open.
    PTDictionary& target = openBlocks_.empty() ? templateVariables_ : openBlocks_.back().vars;
    target.set(std::string(name), std::move(value));
}

bool VXTemplateEngine::append(std::u16string_view text) {
    if (output_.size() + text.size() > maxOutputLength) {
        // Truncates to the cap and reports the overflow: with a cap of 10, 8 units written and 5
        // more offered, 2 are kept and false stops rendering.
        output_.append(text.substr(0, maxOutputLength - std::min(output_.size(), maxOutputLength)));
        PTLogError("Template output passed %u characters; rendering stopped.", static_cast<unsigned>(maxOutputLength));
        return false;
    }
    output_.append(text);
    return true;
}

bool VXTemplateEngine::appendValue(const PTValue& value, const VXMarkerMatch& match) {
    std::optional<PTValue> result = value;
    // An unknown filter name leaves the value unfiltered; whatever the result, its description
    // becomes the output text.
    if (match.filter) {
        auto it = filters_.find(*match.filter);
        if (it != filters_.end()) {
            // The handler is copied so it stays alive if the filter replaces its own registry
            // entry while running.
            std::shared_ptr<VXTemplateFilter> filter = it->second;  // a filter may replace itself
            result = filter->filterInvoked(*match.filter, match.filterArgs, value);
        }
    }
    return append(PTUtf16(PTDescription(result)));
}

bool VXTemplateEngine::handleMarker(const VXMarkerMatch& match) {
    const std::string name = match.name.value_or("(null)");
    auto it = markers_.find(name);
    // An unknown marker is reported as non-fatal and scanning continues after it.
    if (it == markers_.end()) {
        reportError(2, ns::format("\"%@\" is not a valid %@", name, "marker"), true);
        return true;
    }
    // Held for the call: a "load" marker may replace its own handler.
    std::shared_ptr<VXTemplateMarker> handler = it->second;

    VXMarkerCall call;
    call.marker = name;
    call.args = match.args;
    call.range = match.range;
    call.outputEnabled = outputEnabled();
    call.nextRange = remainingRange_;
    // Gives the handler its own innermost block only; a block opened by another handler is not
    // exposed.
    if (!openBlocks_.empty() && openBlocks_.back().handler == handler) call.currentBlock = &openBlocks_.back();

    const bool wasEnabled = call.outputEnabled;
    std::optional<PTValue> result = handler->markerEncountered(call);
    // A handler that turns output off raises the disabled count and one that turns it back on
    // lowers it, so nested blocks that disable output balance out.
    if (wasEnabled && !call.outputEnabled) ++outputDisabledCount_;
    if (!wasEnabled && call.outputEnabled) --outputDisabledCount_;

    const std::size_t length = templateContents_.size();
    // The handler's resume range must lie inside the template; anything else ends rendering as
    // fatal.
    if (!call.nextRange.found() || call.nextRange.location > length ||
        call.nextRange.length > length - call.nextRange.location) {
        reportError(5, ns::format("Marker handler \"%@\" specified an invalid range to resume processing from", name),
                    false);
        return false;
    }
    // Resuming before the marker's end is a backward jump, such as a loop pass; each one counts
    // toward maxPasses.
    if (call.nextRange.location < match.range.end() && ++passes_ > maxPasses) {
        PTLogError("Template passed %u loop passes; rendering stopped.", static_cast<unsigned>(maxPasses));
        return false;
    }
    remainingRange_ = call.nextRange;

    bool pushed = false;
    // A block that both starts and ends is reported and treated as neither.
    if (call.blockStarted && call.blockEnded) {
        reportError(0, ns::format("Marker \"%@\" reported that a block simultaneously began and ended", name), true);
    } else if (call.blockStarted) {
        std::vector<std::string> endNames = handler->endMarkersForMarker(name);
        if (endNames.empty()) {
            reportError(4, ns::format("Marker \"%@\" started a block but did not supply any suitable end-markers", name),
                        true);
        } else {
            openBlocks_.push_back(VXBlockRecord{name, std::move(endNames), match.range, {}, handler});
            pushed = true;
            if (delegate) delegate->templateEngineBlockStarted(*this, openBlocks_.back());
        }
    } else if (call.blockEnded) {
        if (openBlocks_.empty()) {
            reportError(1, ns::format("Marker \"%@\" reported that a non-existent block ended", name), false);
            return false;
        }
        const VXBlockRecord& top = openBlocks_.back();
        // The closing marker must be one of the end names the innermost block was opened with; a
        // mismatch is fatal.
        if (std::find(top.endNames.begin(), top.endNames.end(), name) == top.endNames.end()) {
            reportError(1,
                        ns::format("Marker \"%@\" reported that a block ended, but current block was started by \"%@\" marker",
                                   name, top.name),
                        false);
            return false;
        }
        if (delegate) delegate->templateEngineBlockEnded(*this, top);
        openBlocks_.pop_back();
    }

    // When a block was just opened, its variables go into that block's own frame rather than
    // updating a same-named variable outside.
    for (const auto& [key, value] : call.newVariables) setValueForVariable(value, key, pushed);

    if (result && outputEnabled()) return appendValue(*result, match);
    return true;
}

std::optional<std::string> VXTemplateEngine::processTemplate(std::string_view templateText,
                                                             const PTDictionary& variables) {
    // Resets all per-render state; the engine delimiters and the boolean words are rewritten into
    // globals every time.
    openBlocks_.clear();
    PTDictionary delimiters{{"markerStart", markerStartDelimiter},
                            {"markerEnd", markerEndDelimiter},
                            {"expressionStart", expressionStartDelimiter},
                            {"expressionEnd", expressionEndDelimiter},
                            {"filter", filterDelimiter}};
    globals_.set("engine", PTDictionary{{"delimiters", std::move(delimiters)}});
    for (const char* yes : {"true", "YES", "yes"}) globals_.set(yes, true);
    for (const char* no : {"false", "NO", "no"}) globals_.set(no, false);
    outputDisabledCount_ = 0;
    templateContents_ = RKLText(templateText);
    templateVariables_ = variables;
    remainingRange_ = PTRange{0, templateContents_.size()};
    literal_ = false;
    output_.clear();
    passes_ = 0;
    processed_ = 0;

    if (!matcher_) {
        reportError(7, "No matcher has been configured for the template engine", false);
        return std::nullopt;
    }

    try {
        // The matcher rebuilds its pattern from the current delimiters and takes the template text
        // just set, so both must be in place first.
        matcher_->engineSettingsChanged();
        const std::u16string_view text = templateContents_.view();
        while (remainingRange_.found()) {
            std::optional<VXMarkerMatch> match = matcher_->firstMarkerWithinRange(remainingRange_);
            if (!match) {
                // No further tag: the rest is copied, then any blocks still open are listed by
                // name in a non-fatal report.
                if (outputEnabled()) append(text.substr(remainingRange_.location, remainingRange_.length));
                if (!openBlocks_.empty()) {
                    std::vector<std::string> names;
                    for (const auto& block : openBlocks_) names.push_back(block.name);
                    reportError(6,
                                ns::format("Finished processing template, but %d %@ left open (%@).",
                                           static_cast<int>(openBlocks_.size()),
                                           openBlocks_.size() == 1 ? "block was" : "blocks were", joined(names, ", ")),
                                true);
                }
                break;
            }
            if (outputEnabled() &&
                !append(text.substr(remainingRange_.location, match->range.location - remainingRange_.location)))
                break;
            const std::size_t after = match->range.end();
            // The scan cost counts consumed characters plus the rescanning the regex does at tag
            // starts that did not become a match.
            processed_ += after - remainingRange_.location +
                          failedStartsCost(text, remainingRange_.location, match->range.location);
            if (processed_ > maxProcessedLength) {
                PTLogError("Template processing passed %u characters; rendering stopped.",
                           static_cast<unsigned>(maxProcessedLength));
                break;
            }
            // The default resume point is just past the tag; a marker handler may replace it with
            // its own nextRange.
            remainingRange_ = PTRange{after, text.size() - after};

            const bool isLiteralStart = match->isMarker && match->name == literalStartMarker;
            const bool isLiteralEnd = match->isMarker && match->name == literalEndMarker;
            // A literal-start marker inside literal mode falls through and is copied verbatim,
            // while any literal-end marker leaves the mode.
            if (isLiteralStart && !literal_) {
                literal_ = true;
                continue;
            }
            if (isLiteralEnd) {
                literal_ = false;
                continue;
            }
            if (literal_) {
                if (outputEnabled() && !append(text.substr(match->range.location, match->range.length))) break;
                continue;
            }

            if (match->isMarker) {
                if (!handleMarker(*match)) break;
                continue;
            }

            // With output off, expressions are not even resolved, so unknown variables in skipped
            // blocks are not reported.
            if (outputEnabled()) {
                const std::string name = match->name.value_or("(null)");
                std::optional<PTValue> value = match->name ? resolveVariable(*match->name) : std::nullopt;
                if (value) {
                    if (!appendValue(*value, *match)) break;
                } else {
                    reportError(3, ns::format("\"%@\" is not a valid %@", name, "variable"), true);
                }
            }
        }
    } catch (const ns::Exception& e) {
        // A search over its time limit, or another failure of ICU.
        PTLogError("Template matching failed (%@); rendering stopped.", e.reason());
    }

    // Iterates a copy, since a handler's callback may load more markers and change the list.
    for (const auto& marker : std::vector(loadedMarkers_)) marker->engineFinishedProcessingTemplate();
    if (delegate) delegate->templateEngineFinishedProcessingTemplate(*this);
    openBlocks_.clear();
    std::string result = PTUtf8(output_);
    output_.clear();
    // The output buffer is released, not just cleared, since it may have grown to the output cap.
    output_.shrink_to_fit();
    return result;
}

std::uint64_t VXTemplateEngine::failedStartsCost(std::u16string_view text, std::size_t from, std::size_t to) const {
    // Both start delimiters are checked at each position; a position counts once even if both
    // match there.
    const std::u16string starts[] = {PTUtf16(markerStartDelimiter), PTUtf16(expressionStartDelimiter)};
    // Per line: the number of such starts and the sum of their positions, so
    // the cost (each start's distance to the line end) takes one walk.
    std::uint64_t cost = 0, count = 0, positions = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] == u'\n') {
            // Sum of each start's distance to this newline: starts at 2 and 5 on a line ending at
            // 9 give 2*9-(2+5) = 11 = 7+4.
            cost += count * i - positions;
            count = positions = 0;
            continue;
        }
        for (const std::u16string& start : starts) {
            if (!start.empty() && text.substr(i).starts_with(start)) {
                ++count;
                positions += i;
                break;
            }
        }
    }
    if (count > 0) {
        // The last line's end lies at or past to, so it is searched for from there, or taken as
        // the end of the text.
        std::size_t end = text.find(u'\n', to);
        if (end == std::u16string_view::npos) end = text.size();
        cost += count * end - positions;
    }
    return cost;
}

std::optional<std::string> VXTemplateEngine::processTemplateInFileAtPath(const std::string& path,
                                                                         const PTDictionary& variables) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;

    std::string text;
    auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // A UTF-16 byte-order mark selects the byte order; the units after it are decoded in pairs,
    // and a trailing odd byte is ignored.
    if (bytes.size() >= 2 && ((u8(0) == 0xFF && u8(1) == 0xFE) || (u8(0) == 0xFE && u8(1) == 0xFF))) {
        const bool little = u8(0) == 0xFF;
        std::u16string units;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            units += static_cast<char16_t>(little ? u8(i) | (u8(i + 1) << 8) : (u8(i) << 8) | u8(i + 1));
        text = PTUtf8(units);
    } else {
        std::string_view body(bytes);
        // A UTF-8 byte-order mark is dropped; text that is not valid UTF-8 is instead read as one
        // character per byte over the whole file.
        if (body.size() >= 3 && u8(0) == 0xEF && u8(1) == 0xBB && u8(2) == 0xBF) body.remove_prefix(3);
        if (PTIsValidUtf8(body)) {
            text = body;
        } else {
            for (char c : bytes) PTAppendUtf8(static_cast<unsigned char>(c), text);
        }
    }
    return processTemplate(text, variables);
}

// --- matcher ------------------------------------------------------------------

namespace {

// The delimiter as a literal inside \Q...\E (a "\E" in it is split out).
std::string quoted(const std::string& delimiter) {
    // Example: the delimiter a\Eb becomes \Qa\E\\E\Qb\E, closing the quote around the \E and
    // matching it as an escaped backslash then E.
    std::string out = "\\Q";
    for (std::size_t i = 0; i < delimiter.size(); ++i) {
        if (delimiter[i] == '\\' && i + 1 < delimiter.size() && delimiter[i + 1] == 'E') {
            out += "\\E\\\\E\\Q";
            ++i;
        } else {
            out += delimiter[i];
        }
    }
    out += "\\E";
    return out;
}

std::string tagPattern(const std::string& start, const std::string& filter, const std::string& end) {
    // Groups: 1 is the start delimiter, 2 the tag content, 3 the text after the filter delimiter;
    // lazy parts let surrounding spaces fall outside the captures.
    return "(" + quoted(start) + ")(?:\\s+)?(.*?)(?:(?:\\s+)?" + quoted(filter) + "(?:\\s+)?(.*?))?(?:\\s+)?" +
           quoted(end);
}

const RKLText& argumentPattern() {
    static const RKLText pattern(R"re("(.*?)(?<!\\)"|'(.*?)(?<!\\)'|\S+)re");
    return pattern;
}

}  // namespace

void ICUTemplateMatcher::engineSettingsChanged() {
    const VXTemplateEngine& e = *engine_;
    // In the combined pattern the marker tag holds groups 1 to 3 and the expression tag groups 4
    // to 6; since dot stops at a newline, no tag spans lines.
    pattern_ = RKLText("(?m)(?:" + tagPattern(e.markerStartDelimiter, e.filterDelimiter, e.markerEndDelimiter) + "|" +
                       tagPattern(e.expressionStartDelimiter, e.filterDelimiter, e.expressionEndDelimiter) + ")");
    template_ = e.templateContents();
}

std::optional<VXMarkerMatch> ICUTemplateMatcher::firstMarkerWithinRange(PTRange range) {
    // Forgets every slot's cached text, so the first search of each call starts fresh instead of
    // reusing what the slot kept from an earlier call.
    RegexKitLite::clearStringCache();
    PTRange whole = RegexKitLite::rangeOfRegex(pattern_, template_, 0, range, 0, nullptr);
    if (!whole.found()) return std::nullopt;

    VXMarkerMatch match;
    match.range = whole;
    // Group 1 matches only for the marker alternative; the four searches share one range, so all
    // but the first are answered from the slot.
    match.isMarker = RegexKitLite::rangeOfRegex(pattern_, template_, 0, range, 1, nullptr).found();
    // Content and filter are groups 2 and 3 for markers, 5 and 6 for expressions.
    const int base = match.isMarker ? 1 : 4;
    PTRange content = RegexKitLite::rangeOfRegex(pattern_, template_, 0, range, base + 1, nullptr);
    PTRange filter = RegexKitLite::rangeOfRegex(pattern_, template_, 0, range, base + 2, nullptr);

    if (content.found()) {
        std::vector<std::string> words = argumentsFromString(template_.utf8(content));
        if (!words.empty()) {
            match.name = std::move(words.front());
            match.args.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
        }
    }
    if (filter.found()) {
        std::string text = template_.utf8(filter);
        // Only the first colon becomes a space, with any spaces or tabs after it: "date:  %Y"
        // becomes "date %Y", naming filter date with argument %Y.
        if (std::size_t colon = text.find(':'); colon != std::string::npos) {
            std::size_t next = colon + 1;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
            text.replace(colon, next - colon, " ");
        }
        std::vector<std::string> words = argumentsFromString(text);
        if (!words.empty()) {
            match.filter = std::move(words.front());
            match.filterArgs.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
        }
    }
    return match;
}

// Splits into words, where a double- or single-quoted run, whose closing quote has no backslash
// before it, counts as one word without its quotes: say "hi there" x gives say, hi there and x.
std::vector<std::string> ICUTemplateMatcher::argumentsFromString(std::string_view text) {
    std::vector<std::string> out;
    const RKLText string(text);
    const RKLText& pattern = argumentPattern();
    std::size_t position = 0;
    while (position < string.size()) {
        // Each search starts at the current position; starting where the last match ended lets the
        // cache continue with find-next.
        PTRange search{position, kPTRangeToEnd};
        PTRange whole = RegexKitLite::rangeOfRegex(pattern, string, 0, search, 0, nullptr);
        if (!whole.found()) break;
        PTRange word = RegexKitLite::rangeOfRegex(pattern, string, 0, search, 1, nullptr);
        if (!word.found()) word = RegexKitLite::rangeOfRegex(pattern, string, 0, search, 2, nullptr);
        if (!word.found()) word = whole;
        out.push_back(string.utf8(word));
        // Always moves forward, even after an empty match, so the loop ends.
        position = whole.end() > position ? whole.end() : position + 1;
    }
    return out;
}

// --- registry -----------------------------------------------------------------

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, VXTemplateHandlerRegistry::MarkerFactory, std::less<>> markers;
    std::map<std::string, VXTemplateHandlerRegistry::FilterFactory, std::less<>> filters;
};

Registry& registry() {
    // Created once with three built-in factories and never freed.
    static Registry* r = [] {
        auto* reg = new Registry;
        reg->markers["VXTemplateStandardMarkers"] = [](VXTemplateEngine& engine) {
            return std::make_shared<VXTemplateStandardMarkers>(engine);
        };
        reg->filters["VXTemplateStandardFilters"] = [] { return std::make_shared<VXTemplateStandardFilters>(); };
        reg->filters["PTTemplateFilters"] = [] { return std::make_shared<PTTemplateFilters>(); };
        return reg;
    }();
    return *r;
}

}  // namespace

void VXTemplateHandlerRegistry::registerMarker(std::string name, MarkerFactory factory) {
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    r.markers[std::move(name)] = std::move(factory);
}

void VXTemplateHandlerRegistry::registerFilter(std::string name, FilterFactory factory) {
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    r.filters[std::move(name)] = std::move(factory);
}

std::shared_ptr<VXTemplateMarker> VXTemplateHandlerRegistry::makeMarker(std::string_view name,
                                                                        VXTemplateEngine& engine) {
    // The factory is copied under the lock and called after it is released, so a factory may
    // itself register handlers without deadlocking; an unknown name gives nullptr.
    MarkerFactory factory;
    {
        Registry& r = registry();
        std::lock_guard lock(r.lock);
        auto it = r.markers.find(name);
        if (it == r.markers.end()) return nullptr;
        factory = it->second;
    }
    return factory(engine);
}

std::shared_ptr<VXTemplateFilter> VXTemplateHandlerRegistry::makeFilter(std::string_view name) {
    FilterFactory factory;
    {
        Registry& r = registry();
        std::lock_guard lock(r.lock);
        auto it = r.filters.find(name);
        if (it == r.filters.end()) return nullptr;
        factory = it->second;
    }
    return factory();
}
