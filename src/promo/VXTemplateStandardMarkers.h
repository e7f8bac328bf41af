// The template language's standard markers:
//
//   [% for x in items [reversed] %] ... [% /for %]   each item as x
//   [% for i to 10 [reversed] %] ... [% /for %]      "i to 10": any word but
//                                                    "in"; currentLoop.currentIndex
//   [% if a %] [% if not a %] [% if a op b %] ... [% else %] ... [% /if %]
//   [% section name %] ... [% /section %]            grouping only
//   [% comment %] ... [% /comment %]                 never output
//   [% now %]                                        the current date
//   [% cycle a b c %]                                a, b, c, a, ... per marker
//   [% set name value %]                             the value as written
//   [% load ClassName ... %]                         handlers from the registry
//
// Loops set "currentLoop" {startIndex, endIndex, currentIndex, reversed} in
// their block (and "parentLoop" when nested). A loop over nothing, or over a
// range that ends before it starts, runs once with output off.
//
// Conditions: one argument is true when it names a variable that is true
// (a non-zero number, YES, or any other value); "and"/"&&", "or"/"||"
// combine two; "=", "==", "!=", "<>", ">", "<", ">=", "<=" compare numbers
// (a literal integer, or a variable whose text is a number; any other
// argument counts 1 when it names a variable and 0 otherwise); "%" is true
// when a modulo b is above 0 (false for b = 0). Numbers saturate at the
// limits of a 32-bit integer.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "promo/VXTemplateEngine.h"

class VXTemplateStandardMarkers : public VXTemplateMarker {
public:
    explicit VXTemplateStandardMarkers(VXTemplateEngine& engine) : engine_(&engine) {}

    std::vector<std::string> markers() const override;
    std::vector<std::string> endMarkersForMarker(std::string_view marker) const override;
    std::optional<PTValue> markerEncountered(VXMarkerCall& call) override;
    void engineFinishedProcessingTemplate() override;

    bool argIsTrue(std::string_view arg) const;
    // The integer value of a literal, or (when allowed) of a variable whose
    // text is a number; false when the argument has none.
    bool argIsNumeric(std::string_view arg, std::int32_t& value, bool checkVariables) const;

private:
    struct ForRecord {
        PTRange markerRange;
        PTRange remainingRange;  // where each further pass resumes
        bool disabledOutput = false;  // a loop over nothing
        bool reenableOutput = false;  // it turned output off, so it turns it on again
        bool overCollection = false;
        PTValue collection;
        std::string variable;
        std::int64_t start = 0, end = 0, current = 0;
        bool reversed = false;
        PTDictionary currentLoop;
    };
    struct SectionRecord {
        PTRange markerRange;
    };
    struct IfRecord {
        PTRange markerRange;
        bool argumentTrue = false;
        bool shouldDisableOutput = false;  // output was on when the if began
        bool elseEncountered = false;
    };
    struct CommentRecord {
        PTRange markerRange;
        bool shouldDisableOutput = false;
    };

    template <class Stack> static bool currentBlockMatchesTopOfStack(const VXMarkerCall& call, const Stack& stack) {
        return call.currentBlock && !stack.empty() && call.currentBlock->startMarkerRange == stack.back().markerRange;
    }

    void startFor(VXMarkerCall& call);
    void endFor(VXMarkerCall& call);
    bool condition(const std::vector<std::string>& args) const;
    std::int64_t comparable(std::string_view arg) const;
    static PTValue elementAt(const PTValue& collection, std::int64_t index);
    void refreshLoop(ForRecord& loop);

    VXTemplateEngine* engine_;  // not owned: the engine owns its handlers
    std::vector<ForRecord> forStack_;
    std::vector<SectionRecord> sectionStack_;
    std::vector<IfRecord> ifStack_;
    std::vector<CommentRecord> commentStack_;
    struct Cycle {
        std::vector<std::string> values;
        std::size_t lastIndex = 0;
    };
    std::map<std::string, Cycle> cycles_;
};
