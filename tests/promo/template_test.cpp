// The template engine, its standard markers and filters, and the client's
// rendering entry: the documented examples, the error codes, the pinned
// quirks, the mended faults and the bounds on hostile templates.
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/ucal.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "promo/PTJson.h"
#include "promo/PTTemplating.h"
#include "promo/VXTemplateStandardMarkers.h"

namespace {

// A failed render fails the test and returns "<nil>", so the caller's comparison also fails
// visibly instead of comparing an empty string.
std::string render(std::string_view templateText, const PTDictionary& context = {}) {
    auto out = PTTemplating::renderTemplate(templateText, context);
    EXPECT_TRUE(out) << templateText;
    return out.value_or("<nil>");
}

struct Example {
    const char* templateText;
    PTDictionary context;
    const char* expected;
};

// Lets gtest print a failing parameter as its template text instead of raw struct bytes.
void PrintTo(const Example& e, std::ostream* os) { *os << e.templateText; }

class PromoTemplateExample : public ::testing::TestWithParam<Example> {};

TEST_P(PromoTemplateExample, Renders) {
    EXPECT_EQ(render(GetParam().templateText, GetParam().context), GetParam().expected);
}

// One array shared by many cases; kept immutable so every case sees 1, 2, 3.
const PTValue kItems = PTArray{1, 2, 3};

// Parameters are named Example0, Example1 and so on by index, so inserting a case renames those
// after it. The cycle case shows that each cycle marker keeps its own position and advances once
// per pass: on each pass both markers give the same word, "aa,bb,aa,". json_encode of an absent
// variable writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Documented, PromoTemplateExample,
    ::testing::Values(
        Example{"Hello [[ name | uppercase ]]!", {{"name", "ann"}}, "Hello ANN!"},
        Example{"[% literal %][[ x ]] [% if %][% /literal %]", {{"x", 1}}, "[[ x ]] [% if %]"},
        Example{"[% for i in items %][[ i ]],[% /for %]", {{"items", kItems}}, "1,2,3,"},
        Example{"[% for i in items reversed %][[ i ]],[% /for %]", {{"items", kItems}}, "3,2,1,"},
        Example{"[% for i in items %][[ i ]],[% /for %]", {{"items", PTArray{}}}, ""},
        Example{"[% if count > 2 %]many[% else %]few[% /if %]", {{"count", 3}}, "many"},
        Example{"[% if count > 2 %]many[% else %]few[% /if %]", {{"count", 1}}, "few"},
        Example{"[% if not flag %]off[% /if %]", {{"flag", false}}, "off"},
        Example{"[% comment %]hidden[% /comment %]shown", {}, "shown"},
        Example{"[% for i in items %][% cycle a b %][% cycle a b %],[% /for %]", {{"items", kItems}}, "aa,bb,aa,"},
        Example{"[[ msg | escape ]]", {{"msg", "Tom & Jerry <b>"}}, "Tom &amp; Jerry &lt;b&gt;"},
        Example{"[[ msg | escape ]]", {{"msg", "caf\xC3\xA9 \xE2\x82\xAC"}}, "caf&#233; &euro;"},
        Example{"[[ data | json_encode ]]", {{"data", PTDictionary{{"a", 1}}}}, "{\"a\":1}"},
        Example{"[[ data | json_encode ]]", {}, ""}),
    [](const auto& info) { return "Example" + std::to_string(info.index); });

// Range loops number passes from their start (1 to 3 gives 123), while collection loops count from
// 0 (00 01 10 11). A range end may be a numeric string such as "4", and a falling range without
// reversed runs no pass. In the operator case with a=2, the true tests are == 2, <> 3, >= 2, < 3
// and 3 % 2 (remainder 1), giving "13468". In hex colours each component is scaled by 255 and cut
// down: 0.5 gives 127, written 7f. Components are clamped first: 2 gives ff, -1 gives 00, and
// 0.999 gives 254, written fe.
INSTANTIATE_TEST_SUITE_P(
    Language, PromoTemplateExample,
    ::testing::Values(
        // loops over ranges, dictionaries and nested loops
        Example{"[% for 1 to 3 %][[ currentLoop.currentIndex ]][% /for %]", {}, "123"},
        Example{"[% for 1 to 3 reversed %][[ currentLoop.currentIndex ]][% /for %]", {}, "321"},
        Example{"[% for 3 to 1 %]x[% /for %]y", {}, "y"},
        Example{"[% for a to b %][[ currentLoop.currentIndex ]][% /for %]", {{"a", 2}, {"b", "4"}}, "234"},
        Example{"[% for v in d %][[ v ]][% /for %]", {{"d", PTDictionary{{"k", "x"}, {"j", "y"}}}}, "xy"},
        Example{"[% for a in x %][% for b in x %][[ parentLoop.currentIndex ]][[ currentLoop.currentIndex ]] "
                "[% /for %][% /for %]",
                {{"x", PTArray{"p", "q"}}},
                "00 01 10 11 "},
        Example{"[% for i in s %]x[% /for %]y", {{"s", "not a collection"}}, "y"},
        // variables: key paths, array indexes, globals
        Example{"[[ user.apps.1.name ]]|[[ user.apps.9.name ]]",
                {{"user", PTDictionary{{"apps", PTArray{PTDictionary{{"name", "A"}}, PTDictionary{{"name", "B"}}}}}}},
                "B|"},
        Example{"[[ engine.delimiters.markerStart ]] [[ engine.delimiters.filter ]]", {}, "[% |"},
        Example{"[% if yes %]y[% /if %][% if NO %]n[% /if %][[ true ]]", {}, "y1"},
        Example{"[[ items ]]", {{"items", PTArray{1, "a b"}}}, "(\n    1,\n    \"a b\"\n)"},
        // conditions
        Example{"[% if a and b %]1[% /if %][% if a && c %]2[% /if %][% if a or c %]3[% /if %]",
                {{"a", 1}, {"b", "x"}, {"c", 0}},
                "13"},
        Example{"[% if a == 2 %]1[% /if %][% if a != 2 %]2[% /if %][% if a <> 3 %]3[% /if %][% if a >= 2 %]4[% /if %]"
                "[% if a <= 1 %]5[% /if %][% if a < 3 %]6[% /if %][% if a % 2 %]7[% /if %][% if 3 % 2 %]8[% /if %]"
                "[% if a ~ 2 %]9[% /if %][% if a b %]10[% /if %]",
                {{"a", 2}},
                "13468"},
        Example{"[% if 1 2 3 4 %]x[% /if %]y", {}, "xy"},  // more than three arguments start no block
        Example{"[% if a EQ 1 %]x[% else %]y[% else %]z[% /if %]", {{"a", 1}}, "yz"},  // unknown op: false; later else markers do nothing
        Example{"[% if 99999999999 > 2147483646 %]sat[% /if %][% if -99999999999 < -2147483647 %]urated[% /if %]", {},
                "saturated"},
        // set, sections, nesting inside disabled output
        Example{"[% set x hello %][[ x ]] [% section s %][% set y \"two words\" %][[ y ]][% /section %][[ y ]]", {},
                "hello two words"},
        Example{"[% if no %][% set x 1 %][% cycle a b %][% /if %][[ x ]]", {}, ""},
        Example{"[% if no %][% if yes %]a[% else %]b[% /if %][% comment %]c[% /comment %][% /if %]d", {}, "d"},
        // filters and their arguments
        Example{"[[ s | lowercase ]] [[ s | capitalized ]] [[ s | nosuchfilter ]]", {{"s", "hELLO wORLD"}},
                "hello world Hello World hELLO wORLD"},
        Example{"[[ s | uppercase ]]", {{"s", "stra\xC3\x9F" "e"}}, "STRASSE"},
        Example{"[[ c | color_format: hex ]] [[ c | color_format HEX ]] [[ g | color_format hex ]] [[ c | color_format ]]",
                {{"c", PTColor{1, 0.5, 0, 1}}, {"g", PTColor::grey(0.5)}},
                "ff7f00 ff7f00 000000 UIDeviceRGBColorSpace 1 0.5 0 1"},
        Example{"[[ c | color_format hex ]]", {{"c", PTColor{2, -1, 0.999, 1}}}, "ff00fe"}));

// Quotes group words and are stripped, but a backslash-escaped quote keeps its backslash. A quote
// inside a word stays literal, '' yields one empty argument, and blank input yields none.
TEST(PromoTemplate, QuotedArguments) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(ICUTemplateMatcher::argumentsFromString(R"(a "b c" 'd e' "f\"g" '' x"y)"),
              (Words{"a", "b c", "d e", R"(f\"g)", "", R"(x"y)"}));
    EXPECT_EQ(ICUTemplateMatcher::argumentsFromString("  "), Words{});
    // set keeps the backslashes of escaped quotes in the stored value.
    EXPECT_EQ(render("[% set greeting \"it's \\\"here\\\"\" %][[ greeting ]]"), R"(it's \"here\")");
}

// Both the clock and ICU's process-wide default zone are pinned so formatting is reproducible. The
// zone is reset to UTC at the end rather than to its earlier value. With a pattern, date_format
// uses the default zone; bare now and a pattern-less date_format print in +0000. A value that is
// not a date passes through unchanged.
TEST(PromoTemplate, NowAndDateFormatUnderAFixedClockAndZone) {
    ns::ScopedClock clock(ns::ClockKind::Wall, std::make_shared<ns::FakeClock>(1300000000.0));  // 2011-03-13 07:06:40 UTC
    UErrorCode status = U_ZERO_ERROR;
    ucal_setDefaultTimeZone(u"Asia/Tokyo", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(render("[% now | date_format: \"yyyy-MM-dd 'at' HH:mm:ss zzz\" %]"), "2011-03-13 at 16:06:40 GMT+9");
    EXPECT_EQ(render("[[ d | date_format 'EEEE d MMMM y' ]]", {{"d", PTDate{0}}}), "Monday 1 January 2001");
    EXPECT_EQ(render("[[ d | date_format ]]", {{"d", PTDate{0}}}), "2001-01-01 09:00:00 +0000" == std::string() ? "" : "2001-01-01 00:00:00 +0000");
    EXPECT_EQ(render("[[ s | date_format 'yyyy' ]]", {{"s", "not a date"}}), "not a date");
    EXPECT_EQ(render("[% now %]"), "2011-03-13 07:06:40 +0000");
    ucal_setDefaultTimeZone(u"UTC", &status);
}

// set on a nested key path and on an array index changes only the renderer's copy; the caller's
// dictionary compares equal to its earlier value.
TEST(PromoTemplate, RenderingLeavesTheCallersContextAlone) {
    const PTDictionary context{{"a", PTDictionary{{"b", 1}, {"list", PTArray{"x", "y"}}}}};
    const PTValue before(context);
    EXPECT_EQ(render("[% set a.b 2 %][% set a.list.1 z %][[ a.b ]][[ a.list.1 ]]", context), "2z");
    EXPECT_EQ(PTValue(context), before);
}

TEST(PromoTemplate, PinnedBehaviours) {
    // "==" between two values without numbers that both resolve compares 1 with 1.
    EXPECT_EQ(render("[% if a == b %]equal[% /if %]", {{"a", "apple"}, {"b", "pear"}}), "equal");
    EXPECT_EQ(render("[% if a == missing %]equal[% else %]differ[% /if %]", {{"a", "apple"}}), "differ");
    // A context key shadows the loop variable of the same name: the first
    // pass shows the context's value, and later passes write the items into it.
    EXPECT_EQ(render("[% for x in items %][[ x ]],[% /for %]", {{"x", "ctx"}, {"items", kItems}}), "ctx,2,3,");
    // Set writes where the name resolves; a loop's own variables go with its block.
    EXPECT_EQ(render("[% for i in items %][% set last [[i]] %][% /for %][[ last ]]", {{"items", kItems}}), "");
}

TEST(PromoTemplate, JsonEncodeIsSafeInsideAttributesAndScripts) {
    const PTValue token = "it's <b>&</b> \"quoted\"";
    const std::string out = render("[[ t | json_encode ]]", {{"t", token}});
    EXPECT_EQ(out, R"("it\u0027s \u003cb\u003e\u0026\u003c/b\u003e \"quoted\"")");
    EXPECT_EQ(out.find_first_of("'&<>"), std::string::npos);
    EXPECT_EQ(PTJsonUtil::decode(out), token);  // the same value once decoded

    // The page frame's load handler stays one attribute.
    const std::string frame = render("<body onload='window.bundleToken=[[ token | json_encode ]]'>", {{"token", "a'b"}});
    EXPECT_EQ(frame, R"(<body onload='window.bundleToken="a\u0027b"'>)");
}

// Dates and colours have no JSON form. Each becomes null, with a warning naming the type, instead
// of failing the render.
TEST(PromoTemplate, JsonEncodeOfAValueJsonCannotHoldWritesNull) {
    ns::LogCapture log;
    EXPECT_EQ(render("var d = [% now | json_encode %]; var c = [[ c | json_encode ]];", {{"c", PTColor{}}}),
              "var d = null; var c = null;");
    EXPECT_TRUE(log.contains("[Portalis-0.3.4:W] json_encode wrote null in place of a value JSON cannot hold."));
    EXPECT_TRUE(log.contains("JSON serialisation not supported for NSDate"));
}

// A remainder by zero counts as false. So does INT_MIN % -1, whose C++ result would overflow. With
// non-numeric or missing operands the condition is also false.
TEST(PromoTemplate, ModuloByZeroOrMinusOneIsSafe) {
    EXPECT_EQ(render("[% if 7 % 0 %]x[% else %]no remainder[% /if %]"), "no remainder");
    EXPECT_EQ(render("[% if a % b %]x[% else %]y[% /if %]", {{"a", INT_MIN}, {"b", -1}}), "y");
    EXPECT_EQ(render("[% if a % b %]x[% else %]y[% /if %]", {{"a", "zero"}, {"b", "missing"}}), "y");
}

// An empty loop inside disabled output must end with output still disabled; the outer if or
// comment decides what is hidden, not the loop.
TEST(PromoTemplate, EmptyLoopInsideHiddenTextKeepsItHidden) {
    EXPECT_EQ(render("[% if no %][% for x in empty %][% /for %]hidden[% /if %]shown", {{"empty", PTArray{}}}), "shown");
    EXPECT_EQ(render("[% comment %][% for 5 to 1 %][% /for %]hidden[% /comment %]shown"), "shown");
    EXPECT_EQ(render("[% for x in empty %]a[% /for %]b", {{"empty", PTArray{}}}), "b");
}

// A character outside the basic plane gives one decimal reference for the whole code point, 119070
// here, not one per surrogate half; the apostrophe becomes &apos;.
TEST(PromoTemplate, EscapeWritesOneReferencePerCharacter) {
    EXPECT_EQ(render("[[ s | escape ]]", {{"s", "\xF0\x9D\x84\x9E'"}}), "&#119070;&apos;");
}

// A bare engine has no standard filters, so the first escape passes "<" through untouched. The
// load marker adds PTTemplateFilters and ignores the unknown class name. Handlers can also be
// found by a name given to VXTemplateHandlerRegistry.
TEST(PromoTemplate, LoadFindsOnlyRegisteredHandlers) {
    VXTemplateEngine engine;
    engine.setMatcher(ICUTemplateMatcher::matcherWithTemplateEngine(engine));
    EXPECT_EQ(engine.processTemplate("[[ s | escape ]][% load PTTemplateFilters NoSuchClass %][[ s | escape ]]",
                                     {{"s", "<"}}),
              "<&lt;");

    // The filter appends "!" to the value's description, so "hey" renders "hey!".
    struct Shout : VXTemplateFilter {
        std::vector<std::string> filters() const override { return {"shout"}; }
        std::optional<PTValue> filterInvoked(std::string_view, const std::vector<std::string>&, const PTValue& v) override {
            return PTValue(v.description() + "!");
        }
    };
    VXTemplateHandlerRegistry::registerFilter("ShoutFilters", [] { return std::make_shared<Shout>(); });
    EXPECT_EQ(render("[% load ShoutFilters %][[ s | shout ]]", {{"s", "hey"}}), "hey!");
    // A second standard marker set replaces the first for later markers.
    EXPECT_EQ(render("[% load VXTemplateStandardMarkers %][% if yes %]ok[% /if %]"), "ok");
}

TEST(PromoTemplate, ManyThreadsRenderWithOneSharedContext) {
    // Every renderer copies the same context and changes its copy; the
    // copies share storage until then, across threads.
    const PTDictionary context{{"user", PTDictionary{{"name", "ann"}, {"apps", PTArray{"a", "b", "c"}}}}};
    const std::string templateText =
        "[% set user.name bob %][% for app in user.apps %][% set user.apps.0 z %][[ app | uppercase ]][% /for %]"
        "[[ user.name | capitalized ]][[ user.apps | json_encode ]]";
    // The reference output is rendered once on this thread before any worker starts.
    const std::string expected = *PTTemplating::renderTemplate(templateText, context);
    // Each thread counts into its own slot, so no two threads write the same int.
    std::vector<int> mismatches(6, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                PTDictionary mine = context;  // shares storage with every other copy
                if (PTTemplating::renderTemplate(templateText, mine) != expected) ++mismatches[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
    // Setting user.apps.0 inside the loop does not change the items being looped over, which still
    // gives ABC. After the loop the name is Bob and the list reads z, b, c.
    EXPECT_EQ(expected, "ABCBob[\"z\",\"b\",\"c\"]");
    // No write reached the shared original: its description contains no "z".
    EXPECT_EQ(PTValue(context).description().find("z"), std::string::npos);
}

// The test writes files into a folder under VELMORA_HOME, or under the system temp folder when
// that is unset. A UTF-16 little-endian mark and a UTF-8 mark are both recognised and stripped.
// Bytes that are not valid UTF-8 are read as Latin-1, and a missing file gives no result.
TEST(PromoTemplate, TemplateFilesInTheirEncoding) {
    const char* home = std::getenv("VELMORA_HOME");
    const std::filesystem::path dir =
        std::filesystem::path(home ? home : std::filesystem::temp_directory_path().string()) / "promo-templates";
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    VXTemplateEngine engine;
    engine.setMatcher(ICUTemplateMatcher::matcherWithTemplateEngine(engine));
    const PTDictionary vars{{"x", "\xE2\x82\xAC"}};
    // UTF-16 little-endian with its mark: "[[x]]!" after "é".
    const std::string utf16{"\xFF\xFE\xE9\x00[\x00[\x00x\x00]\x00]\x00!\x00", 16};
    EXPECT_EQ(engine.processTemplateInFileAtPath(write("le.txt", utf16), vars), "\xC3\xA9\xE2\x82\xAC!");
    EXPECT_EQ(engine.processTemplateInFileAtPath(write("bom.txt", "\xEF\xBB\xBF[[x]]"), vars), "\xE2\x82\xAC");
    EXPECT_EQ(engine.processTemplateInFileAtPath(write("latin1.txt", "caf\xE9 [[x]]"), vars), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(engine.processTemplateInFileAtPath((dir / "missing.txt").string(), vars), std::nullopt);
}

// --- errors -------------------------------------------------------------------

struct RecordingDelegate : VXTemplateEngineDelegate {
    // Each reported error with whether the engine went on afterwards; fatal errors record false.
    std::vector<std::pair<PTError, bool>> errors;
    std::vector<std::string> events;
    void templateEngineEncounteredError(VXTemplateEngine&, const PTError& e, bool continuing) override {
        errors.emplace_back(e, continuing);
    }
    // Events are recorded as "+name" and "-name" per block, so the order of block starts and ends
    // can be compared as a list.
    void templateEngineBlockStarted(VXTemplateEngine&, const VXBlockRecord& b) override { events.push_back("+" + b.name); }
    void templateEngineBlockEnded(VXTemplateEngine&, const VXBlockRecord& b) override { events.push_back("-" + b.name); }
    void templateEngineFinishedProcessingTemplate(VXTemplateEngine&) override { events.push_back("finished"); }
};

// A marker that misbehaves as its argument says.
struct ProbeMarker : VXTemplateMarker {
    std::vector<std::string> markers() const override { return {"probe"}; }
    std::vector<std::string> endMarkersForMarker(std::string_view) const override { return {}; }
    std::optional<PTValue> markerEncountered(VXMarkerCall& call) override {
        const std::string what = call.args.empty() ? "" : call.args[0];
        // Extending nextRange by one character points past the text, which the engine treats as
        // fatal code 5.
        if (what == "jump") call.nextRange = PTRange{call.nextRange.location, call.nextRange.length + 1};
        if (what == "start" || what == "both") call.blockStarted = true;
        if (what == "end" || what == "both") call.blockEnded = true;
        return std::nullopt;
    }
};

class PromoTemplateErrors : public ::testing::Test {
protected:
    PromoTemplateErrors() {
        engine.setMatcher(ICUTemplateMatcher::matcherWithTemplateEngine(engine));
        engine.delegate = &delegate;
        // The probe is loaded on top of the standard markers the matcher brings.
        engine.loadMarker(std::make_shared<ProbeMarker>());
    }
    // Clears earlier errors so each case is checked against its own reports only.
    std::optional<std::string> run(std::string_view t, const PTDictionary& vars = {}) {
        delegate.errors.clear();
        return engine.processTemplate(t, vars);
    }
    VXTemplateEngine engine;
    RecordingDelegate delegate;
};

// A fatal error stops output where it occurred and reports continuing false. Other errors skip the
// offending tag and go on. Open blocks at the end are listed in the order they were opened.
TEST_F(PromoTemplateErrors, CodesAndMessages) {
    struct Case {
        const char* templateText;
        const char* output;
        int code;
        const char* message;
        bool continuing;
    };
    const Case cases[] = {
        {"a[[ missing ]]b", "ab", 3, "\"missing\" is not a valid variable", true},
        {"a[% bogus x %]b", "ab", 2, "\"bogus\" is not a valid marker", true},
        {"a[% if yes %]b", "ab", 6, "Finished processing template, but 1 block was left open (if).", true},
        {"[% if yes %][% for i in x %]", "", 6, "Finished processing template, but 2 blocks were left open (if, for).",
         true},
        {"a[% probe jump %]b", "a", 5,
         "Fatal Error: Marker handler \"probe\" specified an invalid range to resume processing from", false},
        {"a[% probe end %]b", "a", 1, "Fatal Error: Marker \"probe\" reported that a non-existent block ended", false},
        {"[% if yes %]a[% probe end %]b[% /if %]", "a", 1,
         "Fatal Error: Marker \"probe\" reported that a block ended, but current block was started by \"if\" marker",
         false},
        {"a[% probe start %]b", "ab", 4, "Marker \"probe\" started a block but did not supply any suitable end-markers",
         true},
        {"a[% probe both %]b", "ab", 0, "Marker \"probe\" reported that a block simultaneously began and ended", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.templateText, {{"x", kItems}}), c.output) << c.templateText;
        // Each case must produce exactly one error; a second report would mean one fault was
        // counted twice.
        ASSERT_EQ(delegate.errors.size(), 1u) << c.templateText;
        const auto& [error, continuing] = delegate.errors[0];
        EXPECT_EQ(error.domain, "VXTemplateEngineErrorDomain");
        EXPECT_EQ(error.code, c.code) << c.templateText;
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(continuing, c.continuing) << c.templateText;
    }
    // Missing variables are only reported where output is on.
    EXPECT_EQ(run("[% if no %][[ missing ]][% /if %]"), "");
    // Inside disabled output, variables are not resolved, so a missing one raises no error.
    EXPECT_TRUE(delegate.errors.empty());
}

// Without a matcher the engine cannot find any tag, so it reports code 7 and returns no text at
// all, not the raw input.
TEST_F(PromoTemplateErrors, NoMatcherIsFatalAndGivesNothing) {
    engine.setMatcher(nullptr);
    EXPECT_EQ(run("text"), std::nullopt);
    ASSERT_EQ(delegate.errors.size(), 1u);
    EXPECT_EQ(delegate.errors[0].first.code, 7);
    EXPECT_EQ(delegate.errors[0].first.message, "Fatal Error: No matcher has been configured for the template engine");
}

// Each pass of the for loop opens and closes its own if block, giving two +if/-if pairs. finished
// is reported once, after the outer block ends.
TEST_F(PromoTemplateErrors, DelegateHearsBlocksAndTheEnd) {
    EXPECT_EQ(run("[% for i in x %][% if yes %][[ i ]][% /if %][% /for %]", {{"x", PTArray{1, 2}}}), "12");
    EXPECT_EQ(delegate.events,
              (std::vector<std::string>{"+for", "+if", "-if", "+if", "-if", "-for", "finished"}));
    // The engine and its handlers start clean on the next run.
    EXPECT_EQ(run("[% /for %][% /if %]ok"), "ok");
}

// With new delimiters the old [[ ]] form is plain text. In ICU regular expressions \E ends a
// quoted run, so the engine must quote this filter delimiter so it does not end its own quoting
// early.
TEST_F(PromoTemplateErrors, OtherDelimiters) {
    engine.markerStartDelimiter = "{%";
    engine.markerEndDelimiter = "%}";
    engine.expressionStartDelimiter = "{{";
    engine.expressionEndDelimiter = "}}";
    engine.filterDelimiter = "\\E";  // must not break the pattern's quoting
    EXPECT_EQ(run("{% if yes %}{{ s \\E uppercase }}{% /if %} [[ s ]]", {{"s", "a"}}), "A [[ s ]]");
}

// --- bounds -------------------------------------------------------------------

TEST_F(PromoTemplateErrors, LoopPassesAreBounded) {
    ns::LogCapture log;
    // Output has 501 copies, one more than the limit: the pass that crosses the limit still writes
    // its body before rendering stops.
    engine.maxPasses = 500;
    auto out = run("[% for 1 to 2000000000 %]x[% /for %]");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, std::string(501, 'x'));
    EXPECT_TRUE(log.contains("[Portalis-0.3.4:E] Template passed 500 loop passes; rendering stopped."));
    // The next run is not held back by the last one.
    EXPECT_EQ(run("[% for 1 to 3 %]y[% /for %]"), "yyy");
}

TEST_F(PromoTemplateErrors, TemplateTextWorkedThroughIsBounded) {
    // Few passes, but each one works through a long body.
    ns::LogCapture log;
    // Each pass works through a 97-character body and writes 91 characters. A 1000-character
    // budget therefore allows about ten passes, which the bounds of 800 to 1000 bracket.
    engine.maxProcessedLength = 1000;
    auto out = run("[% for 1 to 100 %]" + std::string(90, '.') + "[[ s ]][% /for %]", {{"s", "x"}});
    ASSERT_TRUE(out);
    EXPECT_LT(out->size(), 1000u);
    EXPECT_GT(out->size(), 800u);
    EXPECT_TRUE(log.contains("[Portalis-0.3.4:E] Template processing passed 1000 characters; rendering stopped."));
}

TEST_F(PromoTemplateErrors, StartsThatBeginNoTagCountTheLineTheMatcherTried) {
    // Each "[%" of the body's first line begins no tag, and the matcher tries
    // every one up to the line's end: a short body that costs as much as a
    // long one on each pass. The count stops the loop after a few passes,
    // where before it ran to the pass limit at that cost per pass.
    std::string starts;
    // 1000 starts, 2000 characters on one line with no closing delimiter.
    for (int i = 0; i < 1000; ++i) starts += "[%";
    ns::LogCapture log;
    engine.maxPasses = 300;
    engine.maxProcessedLength = 4000000;  // about four passes of this body
    auto out = run("[% for 1 to 1000000 %]" + starts + "\nx\n[% /for %]");
    ASSERT_TRUE(out);
    // Each pass writes starts plus "\nx\n", 2003 characters, so fewer than six passes may have
    // run.
    EXPECT_LT(out->size(), 6 * (starts.size() + 3)) << "passes run: " << out->size() / (starts.size() + 3);
    EXPECT_TRUE(log.contains("[Portalis-0.3.4:E] Template processing passed 4000000 characters; rendering stopped."));
    // Starts that do begin tags cost nothing extra.
    engine.maxPasses = VXTemplateEngine::kDefaultMaxPasses;
    engine.maxProcessedLength = 1000;
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "s\n";
    EXPECT_EQ(run("[% for 1 to 20 %][[ s ]]\n[% /for %]", {{"s", "s"}}), twenty);
}

TEST(PromoTemplate, HugeValuesInConditionsSaturate) {
    // Each string holds 1 << 20 digits, far beyond any integer type.
    const PTDictionary context{{"digits", std::string(1 << 20, '9')},
                               {"negative", "-" + std::string(1 << 20, '9')},
                               {"big", *PTDecimal::fromString("1e300")},
                               {"half", *PTDecimal::fromString("0.5")},
                               {"minusHalf", *PTDecimal::fromString("-0.5")},
                               {"list", PTArray{5}}};
    // Values too large for an int are clamped to 2147483647 or -2147483648 before comparing,
    // whether they come from digit strings or from a decimal such as 1e300.
    EXPECT_EQ(render("[% if digits == 2147483647 %]a[% /if %][% if negative == -2147483648 %]b[% /if %]"
                     "[% if big == 2147483647 %]c[% /if %]",
                     context),
              "abc");
    // As the values' texts read: "0.5" is the number 0, "-0.5" no number
    // (it counts 1, as it resolves), "(5)" no number either.
    EXPECT_EQ(render("[% if half == 0 %]d[% /if %][% if minusHalf == 1 %]e[% /if %][% if list == 1 %]f[% /if %]", context),
              "def");
}

// Under the default bounds, a loop with an empty body still stops on the pass limit. The trailing
// "done" is never written, because rendering stops altogether.
TEST(PromoTemplate, DefaultBoundsStopAHugeLoop) {
    ns::LogCapture log;
    auto out = PTTemplating::renderTemplate("[% for 1 to 2000000000 %][% /for %]done", {});
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "");
    EXPECT_TRUE(log.contains("loop passes; rendering stopped."));
}

TEST_F(PromoTemplateErrors, OutputIsBounded) {
    ns::LogCapture log;
    engine.maxOutputLength = 1000;
    // 100 passes of 30 characters would write 3000; output is cut at exactly 1000, partway through
    // a value.
    auto out = run("[% for 1 to 100 %][[ s ]][% /for %]", {{"s", std::string(30, 'z')}});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), 1000u);
    EXPECT_TRUE(log.contains("[Portalis-0.3.4:E] Template output passed 1000 characters; rendering stopped."));
}

TEST(PromoTemplate, SlowMatchIsStoppedAndLogged) {
    const std::int32_t previous = RegexKitLite::matchTimeLimit();
    // The limit is set before the render and restored before any assertion, so a failed check
    // cannot leave it lowered for later tests.
    RegexKitLite::setMatchTimeLimit(20);
    ns::LogCapture log;
    std::string line = "before ";
    for (int i = 0; i < 20000; ++i) line += "[%";
    auto out = PTTemplating::renderTemplate("[[ a ]] " + line, {{"a", "A"}});
    RegexKitLite::setMatchTimeLimit(previous);
    ASSERT_TRUE(out);
    // Only the text rendered before the failing match survives; the space after the expression and
    // the long line are dropped.
    EXPECT_EQ(*out, "A");
    EXPECT_TRUE(log.contains("[Portalis-0.3.4:E] Template matching failed (ICU regular expression error #"));
}

}  // namespace
