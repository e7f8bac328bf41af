/*
 * Implements the standard markers: loops, conditions, sections, comments, the current date,
 * cycles, variable setting and handler loading. Each block-starting marker pushes a record on its
 * own stack and sets blockStarted; its end marker does nothing unless
 * currentBlockMatchesTopOfStack accepts the call, then pops and sets blockEnded. Output is
 * switched through call.outputEnabled, and records remember whether output was on when their block
 * opened, so an end marker turns on only what it turned off. Loops repeat by pointing
 * call.nextRange back to just after the "for" marker, and engineFinishedProcessingTemplate clears
 * every stack and cycle between runs.
 */
#include "promo/VXTemplateStandardMarkers.h"

#include <algorithm>
#include <cctype>

namespace {

// The leading integer of a text as the platform's strings read it: white
// space, an optional sign, digits; saturating at the limits of an int. Only
// the start of the text is read, so a huge string costs no more than a short
// one: beyond kMaxLeadingSpace blanks it reads as 0.
constexpr std::size_t kMaxLeadingSpace = 1024;

// Examples: "  -42px" gives -42, "12345678901" stops at 2147483647, and "x7" gives 0.
std::int32_t intValueOf(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
        if (++i > kMaxLeadingSpace) return 0;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // v is at most INT32_MAX before each multiplication, so it stays far inside 64 bits.
        if (v > INT32_MAX) break;  // saturated: the other digits change nothing
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(negative ? -v : v, INT32_MIN, INT32_MAX));
}

// A text that reads as an integer: it starts with "0" or has a non-zero value.
bool isIntegerText(std::string_view s, std::int32_t& value) {
    // Only a literal first character "0" counts, so " 0" and "-0" are not integers while "0abc"
    // is, with value 0.
    value = intValueOf(s);
    return (!s.empty() && s[0] == '0') || value != 0;
}

// isIntegerText of a value's description, without writing out the
// description of a large value.
bool isIntegerValue(const PTValue& v, std::int32_t& value) {
    switch (v.kind()) {
        case PTValue::Kind::Number: {
            const PTDecimal& d = v.asNumber();
            value = d.intValue();  // the integer part, saturated, as the text reads
            // A non-negative value whose exponent plus digit count is at most zero (digits 5,
            // exponent -1) has no integer digits, so its text begins with "0" as isIntegerText
            // requires.
            const bool belowOne = d.exponent + static_cast<std::int64_t>(d.digits.size()) <= 0;
            return d.isZero() || (!d.negative && belowOne) || value != 0;  // "0..." or a value
        }
        case PTValue::Kind::Bool: value = v.asBool() ? 1 : 0; return true;
        case PTValue::Kind::String: return isIntegerText(v.asString(), value);
        case PTValue::Kind::Date: return isIntegerText(v.description(), value);
        default: value = 0; return false;  // "<null>", "(...)", "{...}", "UIDevice..."
    }
}

std::string lowercase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::size_t countOf(const PTValue& collection) {
    // Any non-array is read as a dictionary; startFor calls this only after isContainer.
    return collection.isArray() ? collection.asArray().size() : collection.asDictionary().size();
}

}  // namespace

std::vector<std::string> VXTemplateStandardMarkers::markers() const {
    return {"set", "cycle", "section", "/section", "if", "else", "/if", "now", "comment", "/comment", "load", "for", "/for"};
}

std::vector<std::string> VXTemplateStandardMarkers::endMarkersForMarker(std::string_view marker) const {
    if (marker == "for") return {"/for"};
    if (marker == "section") return {"/section"};
    if (marker == "if") return {"/if", "else"};
    if (marker == "comment") return {"/comment"};
    return {};
}

void VXTemplateStandardMarkers::engineFinishedProcessingTemplate() {
    forStack_.clear();
    sectionStack_.clear();
    ifStack_.clear();
    commentStack_.clear();
    cycles_.clear();
}

// A missing variable is false, and a number is false only at zero; every other value found, the
// string "0" included, is true. Arguments are always looked up as variable names.
bool VXTemplateStandardMarkers::argIsTrue(std::string_view arg) const {
    std::optional<PTValue> value = engine_->resolveVariable(arg);
    if (!value) return false;
    if (value->isNumber()) return !value->asNumber().isZero();
    if (value->isBool()) return value->asBool();
    return true;
}

bool VXTemplateStandardMarkers::argIsNumeric(std::string_view arg, std::int32_t& value, bool checkVariables) const {
    if (isIntegerText(arg, value)) return true;
    if (!checkVariables) return false;
    std::optional<PTValue> resolved = engine_->resolveVariable(arg);
    return resolved && isIntegerValue(*resolved, value);
}

std::int64_t VXTemplateStandardMarkers::comparable(std::string_view arg) const {
    std::int32_t value;
    // A non-numeric argument compares as 1 when it names a variable and as 0 otherwise, so with
    // name = "Bob", "name == 1" is true.
    if (argIsNumeric(arg, value, true)) return value;
    return engine_->resolveVariable(arg) ? 1 : 0;
}

bool VXTemplateStandardMarkers::condition(const std::vector<std::string>& args) const {
    if (args.size() == 1) return argIsTrue(args[0]);
    // Two words form only "not X"; any other pair is false.
    if (args.size() == 2) return lowercase(args[0]) == "not" && !argIsTrue(args[1]);
    // Three words read as "a op b" with a case-insensitive operator; an unknown operator gives
    // false.
    const std::string op = lowercase(args[1]);
    const std::string& a = args[0];
    const std::string& b = args[2];
    if (op == "and" || op == "&&") return argIsTrue(a) && argIsTrue(b);
    if (op == "or" || op == "||") return argIsTrue(a) || argIsTrue(b);
    if (op == "=" || op == "==") return comparable(a) == comparable(b);
    if (op == "!=" || op == "<>") return comparable(a) != comparable(b);
    if (op == ">") return comparable(a) > comparable(b);
    if (op == "<") return comparable(a) < comparable(b);
    if (op == ">=") return comparable(a) >= comparable(b);
    if (op == "<=") return comparable(a) <= comparable(b);
    if (op == "%") {
        // In 64 bits, so INT_MIN % -1 is simply 0; no divisor, no remainder.
        const std::int64_t divisor = comparable(b);
        // Remainders keep the dividend's sign: 7 % 2 is true, while 6 % 2 and -7 % 2 are false.
        return divisor != 0 && comparable(a) % divisor > 0;
    }
    return false;
}

PTValue VXTemplateStandardMarkers::elementAt(const PTValue& collection, std::int64_t index) {
    // The index must lie in 0..count-1, and the loop bounds keep it there.
    const auto i = static_cast<std::size_t>(index);
    if (collection.isArray()) return collection.asArray()[i];
    return collection.asDictionary().entries()[i].second;  // a dictionary enumerates its values
}

void VXTemplateStandardMarkers::refreshLoop(ForRecord& loop) {
    // This dictionary is rebuilt after every step and exposed to the body as "currentLoop".
    loop.currentLoop = PTDictionary{{"startIndex", PTValue(static_cast<long long>(loop.start))},
                                    {"endIndex", PTValue(static_cast<long long>(loop.end))},
                                    {"currentIndex", PTValue(static_cast<long long>(loop.current))},
                                    {"reversed", loop.reversed}};
}

void VXTemplateStandardMarkers::startFor(VXMarkerCall& call) {
    const auto& args = call.args;
    ForRecord loop;
    loop.markerRange = call.range;
    loop.remainingRange = call.nextRange;
    // "reversed" counts only as the fourth word, in lower case.
    loop.reversed = args.size() >= 4 && args[3] == "reversed";
    bool usable = false;
    if (args.size() >= 3 && args[1] == "in") {
        std::optional<PTValue> collection = engine_->resolveVariable(args[2]);
        if (collection && collection->isContainer() && countOf(*collection) > 0) {
            usable = true;
            loop.overCollection = true;
            loop.collection = std::move(*collection);  // shares the storage: later changes do not disturb the loop
            loop.variable = args[0];
            loop.start = 0;
            // Example: three elements give start 0 and end 2.
            loop.end = static_cast<std::int64_t>(countOf(loop.collection)) - 1;
        }
    } else if (args.size() >= 3) {
        std::int32_t from, to;
        if (argIsNumeric(args[0], from, true) && argIsNumeric(args[2], to, true) && to >= from) {
            usable = true;
            loop.start = from;
            loop.end = to;
        }
    }

    if (usable) {
        loop.current = loop.reversed ? loop.end : loop.start;
        refreshLoop(loop);
        if (loop.overCollection) call.newVariables.set(loop.variable, elementAt(loop.collection, loop.current));
        call.newVariables.set("currentLoop", loop.currentLoop);
        // The enclosing loop is exposed only while it actually runs, not when it is a disabled
        // single pass.
        if (!forStack_.empty() && !forStack_.back().disabledOutput)
            call.newVariables.set("parentLoop", forStack_.back().currentLoop);
    } else {
        // Nothing to loop over: one pass with output off. Output comes back
        // at the end only if this loop turned it off.
        loop.disabledOutput = true;
        loop.reenableOutput = call.outputEnabled;
        call.outputEnabled = false;
    }
    // The block opens even for an unusable loop, so that its "/for" can close it.
    call.blockStarted = true;
    forStack_.push_back(std::move(loop));
}

void VXTemplateStandardMarkers::endFor(VXMarkerCall& call) {
    if (!currentBlockMatchesTopOfStack(call, forStack_)) return;
    ForRecord& loop = forStack_.back();
    // Example: "for 1 to 3" starts at 1. The first two "/for" markers step to 2 and 3 and jump
    // back, and the third finds current at end and closes the loop, giving three passes. A
    // disabled loop always closes at its first "/for".
    if (!loop.disabledOutput && (loop.reversed ? loop.current > loop.start : loop.current < loop.end)) {
        loop.current += loop.reversed ? -1 : 1;
        refreshLoop(loop);
        if (loop.overCollection) call.newVariables.set(loop.variable, elementAt(loop.collection, loop.current));
        call.newVariables.set("currentLoop", loop.currentLoop);
        // Sends the engine back to just after the "for" marker; the engine counts these jumps
        // against maxPasses.
        call.nextRange = loop.remainingRange;
        return;
    }
    if (loop.disabledOutput && loop.reenableOutput) call.outputEnabled = true;
    call.blockEnded = true;
    forStack_.pop_back();
}

std::optional<PTValue> VXTemplateStandardMarkers::markerEncountered(VXMarkerCall& call) {
    const std::string& m = call.marker;
    const auto& args = call.args;

    if (m == "for") {
        startFor(call);
    } else if (m == "/for") {
        endFor(call);
    } else if (m == "if") {
        // With no words or more than three, the marker is ignored and no block opens.
        if (args.empty() || args.size() > 3) return std::nullopt;
        // The third field records whether output was on at the "if"; only then does this block
        // toggle output.
        IfRecord record{call.range, condition(args), call.outputEnabled, false};
        if (call.outputEnabled && !record.argumentTrue) call.outputEnabled = false;
        ifStack_.push_back(record);
        call.blockStarted = true;
    } else if (m == "else") {
        if (!currentBlockMatchesTopOfStack(call, ifStack_)) return std::nullopt;
        IfRecord& record = ifStack_.back();
        // Only the first "else" acts. With output on at the "if", a false condition turns output
        // on here and a true one turns it off; a second "else" changes nothing.
        if (!record.elseEncountered && record.shouldDisableOutput) call.outputEnabled = !record.argumentTrue;
        record.elseEncountered = true;
    } else if (m == "/if") {
        if (!currentBlockMatchesTopOfStack(call, ifStack_)) return std::nullopt;
        if (ifStack_.back().shouldDisableOutput) call.outputEnabled = true;
        call.blockEnded = true;
        ifStack_.pop_back();
    } else if (m == "section") {
        // A section only opens a block and leaves output as it is.
        sectionStack_.push_back(SectionRecord{call.range});
        call.blockStarted = true;
    } else if (m == "/section") {
        if (!currentBlockMatchesTopOfStack(call, sectionStack_)) return std::nullopt;
        call.blockEnded = true;
        sectionStack_.pop_back();
    } else if (m == "comment") {
        // Remembers whether output was on, so that "/comment" restores only that.
        commentStack_.push_back(CommentRecord{call.range, call.outputEnabled});
        call.outputEnabled = false;
        call.blockStarted = true;
    } else if (m == "/comment") {
        if (!currentBlockMatchesTopOfStack(call, commentStack_)) return std::nullopt;
        if (commentStack_.back().shouldDisableOutput) call.outputEnabled = true;
        call.blockEnded = true;
        commentStack_.pop_back();
    } else if (m == "now") {
        return PTValue(PTDate::now());
    } else if (m == "cycle") {
        if (args.empty()) return std::nullopt;
        // The key is the marker's range, so each cycle tag keeps its own position, and repeated
        // visits of one tag in a loop step through its words: "cycle odd even" gives odd, even,
        // odd.
        const std::string key = ns::format("{%u, %u}", static_cast<unsigned>(call.range.location),
                                           static_cast<unsigned>(call.range.length));
        auto [it, first] = cycles_.try_emplace(key, Cycle{args, 0});
        Cycle& cycle = it->second;
        // The position advances even while output is off.
        if (!first) cycle.lastIndex = (cycle.lastIndex + 1) % cycle.values.size();
        return PTValue(cycle.values[cycle.lastIndex]);
    } else if (m == "set") {
        // This acts only with output on, so a "set" inside a false "if" or a comment has no
        // effect. The second word is stored as a string, not looked up, and extra words are
        // ignored.
        if (call.outputEnabled && args.size() >= 2) call.newVariables.set(args[0], PTValue(args[1]));
    } else if (m == "load") {
        // Each name is tried as a marker factory, then as a filter factory, and a name that makes
        // neither is skipped. Loading happens even with output off.
        for (const std::string& name : args) {
            if (auto marker = VXTemplateHandlerRegistry::makeMarker(name, *engine_)) {
                engine_->loadMarker(std::move(marker));
            } else if (auto filter = VXTemplateHandlerRegistry::makeFilter(name)) {
                engine_->loadFilter(std::move(filter));
            }
        }
    }
    return std::nullopt;
}
