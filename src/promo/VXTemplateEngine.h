// VXTemplateEngine: expands the cross-promotion client's templates against
// a dictionary of variables.
//
// Syntax (default delimiters, all settable):
//   [% name arg arg ... | filter arg ... %]    a marker (loops, conditions, ...)
//   [[ variable | filter arg ... ]]            an expression
//   [% literal %] ... [% /literal %]           copied unchanged
// Arguments are separated by white space; "double" or 'single' quotes hold
// spaces (a quote after a backslash does not end them). In the filter part
// the first ":" counts as a space, so "date_format: 'yyyy'" reads as
// "date_format 'yyyy'". A marker or expression never spans lines.
//
// The engine itself knows no markers or filters: it loads the standard ones
// (VXTemplateStandardMarkers, VXTemplateStandardFilters) when made, and
// more with loadMarker / loadFilter. An ICUTemplateMatcher finds the next
// marker or expression with one regular expression.
//
// Variables: a name "a.b.0.c" is looked up by its first component in the
// template variables, then the globals, then the open blocks' variables from
// the innermost out; the rest walks dictionaries by key and arrays by index.
// The engine works on its own copy of the variables; the caller's dictionary
// never changes.
//
// Errors go to the delegate (domain "VXTemplateEngineErrorDomain"): codes 1,
// 5 and 7 are fatal and end the run with what was output so far (nothing for
// 7); the others let it go on. Rendering is bounded: output beyond
// maxOutputLength, more than maxPasses jumps back to an earlier marker (loop
// passes), more than maxProcessedLength of template text worked through
// (each loop pass counts its body again, and a start delimiter that begins
// no tag counts the rest of its line, which the matcher tried) and a
// regular-expression search
// over its time limit end the run, logged, with what was output so far.
//
// One engine serves one run at a time on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "promo/PTLog.h"
#include "promo/PTValue.h"
#include "promo/RegexKitLite.h"

class VXTemplateEngine;
class VXTemplateMarker;

extern const char* const VXTemplateEngineErrorDomain;

// An open block: the marker that opened it, the markers that may end it,
// where it began and its own variables.
struct VXBlockRecord {
    std::string name;
    std::vector<std::string> endNames;
    PTRange startMarkerRange;
    PTDictionary vars;
    std::shared_ptr<VXTemplateMarker> handler;  // the handler that opened it
};

// A marker or expression found in the template.
struct VXMarkerMatch {
    PTRange range;          // the whole tag
    bool isMarker = false;  // else an expression
    std::optional<std::string> name;  // the first word of the content
    std::vector<std::string> args;    // the other words
    std::optional<std::string> filter;
    std::vector<std::string> filterArgs;
};

class VXTemplateEngineMatcher {
public:
    virtual ~VXTemplateEngineMatcher() = default;
    // The engine's delimiters or template changed (at the start of each run).
    virtual void engineSettingsChanged() = 0;
    virtual std::optional<VXMarkerMatch> firstMarkerWithinRange(PTRange range) = 0;
};

// One call of a marker handler. The handler reads the inputs and sets the
// outputs it needs.
struct VXMarkerCall {
    std::string marker;
    std::vector<std::string> args;
    PTRange range;                    // the marker's own range
    const VXBlockRecord* currentBlock = nullptr;  // the top block, when this handler opened it
    // in and out
    bool outputEnabled = true;
    PTRange nextRange;  // in: just after the marker; out: where to go on
    // out
    bool blockStarted = false;
    bool blockEnded = false;
    PTDictionary newVariables;
};

class VXTemplateMarker {
public:
    virtual ~VXTemplateMarker() = default;
    virtual std::vector<std::string> markers() const = 0;
    // The names that may end a block this marker starts; empty for none.
    virtual std::vector<std::string> endMarkersForMarker(std::string_view marker) const = 0;
    // A value to output in the marker's place, or nil.
    virtual std::optional<PTValue> markerEncountered(VXMarkerCall& call) = 0;
    virtual void engineFinishedProcessingTemplate() {}
};

class VXTemplateFilter {
public:
    virtual ~VXTemplateFilter() = default;
    virtual std::vector<std::string> filters() const = 0;
    virtual std::optional<PTValue> filterInvoked(std::string_view filter, const std::vector<std::string>& args,
                                                 const PTValue& value) = 0;
};

// Every method is optional (the defaults do nothing).
class VXTemplateEngineDelegate {
public:
    virtual ~VXTemplateEngineDelegate() = default;
    virtual void templateEngineBlockStarted(VXTemplateEngine& engine, const VXBlockRecord& block) {}
    virtual void templateEngineBlockEnded(VXTemplateEngine& engine, const VXBlockRecord& block) {}
    virtual void templateEngineFinishedProcessingTemplate(VXTemplateEngine& engine) {}
    virtual void templateEngineEncounteredError(VXTemplateEngine& engine, const PTError& error, bool isContinuing) {}
};

class VXTemplateEngine {
public:
    static constexpr std::size_t kDefaultMaxOutputLength = 4 * 1024 * 1024;  // UTF-16 units
    static constexpr std::uint64_t kDefaultMaxPasses = 100000;
    static constexpr std::uint64_t kDefaultMaxProcessedLength = 64 * 1024 * 1024;  // UTF-16 units

    // An engine with the default delimiters and the standard markers and
    // filters, without a matcher (see ICUTemplateMatcher).
    VXTemplateEngine();
    static std::unique_ptr<VXTemplateEngine> templateEngine() { return std::make_unique<VXTemplateEngine>(); }
    static std::string version() { return "1.0.0"; }

    std::string markerStartDelimiter = "[%";
    std::string markerEndDelimiter = "%]";
    std::string expressionStartDelimiter = "[[";
    std::string expressionEndDelimiter = "]]";
    std::string filterDelimiter = "|";
    std::string literalStartMarker = "literal";
    std::string literalEndMarker = "/literal";
    VXTemplateEngineDelegate* delegate = nullptr;  // not owned
    std::size_t maxOutputLength = kDefaultMaxOutputLength;
    std::uint64_t maxPasses = kDefaultMaxPasses;
    std::uint64_t maxProcessedLength = kDefaultMaxProcessedLength;

    const std::shared_ptr<VXTemplateEngineMatcher>& matcher() const { return matcher_; }
    void setMatcher(std::shared_ptr<VXTemplateEngineMatcher> matcher) { matcher_ = std::move(matcher); }

    // Registers the handler under each of its names (replacing earlier ones).
    void loadMarker(std::shared_ptr<VXTemplateMarker> marker);
    void loadFilter(std::shared_ptr<VXTemplateFilter> filter);

    // The expanded template; nothing when no matcher is set.
    std::optional<std::string> processTemplate(std::string_view templateText, const PTDictionary& variables);
    // The same for a file (UTF-8 or, with a byte-order mark, UTF-16; other
    // bytes are read as Latin-1); nothing when it cannot be read.
    std::optional<std::string> processTemplateInFileAtPath(const std::string& path, const PTDictionary& variables);

    // The globals (kept across runs; each run sets "engine", "true", "YES",
    // "yes", "false", "NO" and "no" again).
    void setObject(std::string key, PTValue value) { globals_.set(std::move(key), std::move(value)); }
    std::optional<PTValue> objectForKey(std::string_view key) const;
    void addEntriesFromDictionary(const PTDictionary& entries);

    // The template being processed (for the matcher).
    const RKLText& templateContents() const { return templateContents_; }
    // A copy of the current variables.
    PTDictionary templateVariables() const { return templateVariables_; }
    std::optional<PTValue> resolveVariable(std::string_view name) const;
    // Not forced and the name resolving to a different value: that value is
    // replaced where it lives. Forced, or not found: the whole name is set as
    // one key of the innermost open block (of the template variables when
    // none is open).
    void setValueForVariable(PTValue value, std::string_view name, bool forceCurrentStackFrame);

private:
    void reportError(int code, const std::string& message, bool continuing);
    bool outputEnabled() const { return outputDisabledCount_ == 0; }
    // Appends to the output; false (logged) once the output is too long.
    bool append(std::u16string_view text);
    bool appendValue(const PTValue& value, const VXMarkerMatch& match);
    // The work the matcher spent on start delimiters in [from, to) that began
    // no tag: each was tried up to the end of its line.
    std::uint64_t failedStartsCost(std::u16string_view text, std::size_t from, std::size_t to) const;
    const PTDictionary* containerFor(std::string_view first) const;
    PTDictionary* containerFor(std::string_view first);
    // Runs one marker; false when processing must stop.
    bool handleMarker(const VXMarkerMatch& match);

    std::shared_ptr<VXTemplateEngineMatcher> matcher_;
    std::map<std::string, std::shared_ptr<VXTemplateMarker>, std::less<>> markers_;
    std::map<std::string, std::shared_ptr<VXTemplateFilter>, std::less<>> filters_;
    std::vector<std::shared_ptr<VXTemplateMarker>> loadedMarkers_;  // each once, in loading order

    RKLText templateContents_;
    PTRange remainingRange_;
    std::vector<VXBlockRecord> openBlocks_;
    PTDictionary globals_;
    PTDictionary templateVariables_;
    int outputDisabledCount_ = 0;
    bool literal_ = false;
    std::u16string output_;
    std::uint64_t passes_ = 0;
    std::uint64_t processed_ = 0;  // template text worked through, loops counted again
};

// Finds markers and expressions with one regular expression built from the
// engine's delimiters.
class ICUTemplateMatcher : public VXTemplateEngineMatcher {
public:
    explicit ICUTemplateMatcher(VXTemplateEngine& engine) : engine_(&engine) {}
    static std::shared_ptr<ICUTemplateMatcher> matcherWithTemplateEngine(VXTemplateEngine& engine) {
        return std::make_shared<ICUTemplateMatcher>(engine);
    }

    void engineSettingsChanged() override;
    std::optional<VXMarkerMatch> firstMarkerWithinRange(PTRange range) override;

    // The words of a tag: "double" or 'single' quoted runs (quotes removed,
    // backslashes kept) or runs of non-space characters.
    static std::vector<std::string> argumentsFromString(std::string_view text);

private:
    VXTemplateEngine* engine_;  // not owned: the engine owns its matcher
    RKLText pattern_;
    RKLText template_;
};

// The registry "load" markers draw on: handler factories by class name.
// VXTemplateStandardMarkers, VXTemplateStandardFilters and PTTemplateFilters
// are registered from the start.
class VXTemplateHandlerRegistry {
public:
    using MarkerFactory = std::function<std::shared_ptr<VXTemplateMarker>(VXTemplateEngine&)>;
    using FilterFactory = std::function<std::shared_ptr<VXTemplateFilter>()>;

    static void registerMarker(std::string name, MarkerFactory factory);
    static void registerFilter(std::string name, FilterFactory factory);
    static std::shared_ptr<VXTemplateMarker> makeMarker(std::string_view name, VXTemplateEngine& engine);
    static std::shared_ptr<VXTemplateFilter> makeFilter(std::string_view name);
};
