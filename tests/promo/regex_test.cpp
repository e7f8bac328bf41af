// The regular-expression cache: results in UTF-16 units, slot collisions,
// answers from the cache, continued searches, compile errors, the exception
// texts and concurrent use.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/utypes.h>

#include "platform/foundation/Exception.h"
#include "promo/RegexKitLite.h"

namespace {

// The fixture restores shared RegexKitLite state after each test: the pattern-hash hook, the match
// time limit and the string cache. Without this, one test's collisions, limits or cached matches
// would carry into the next test.
class PromoRegex : public ::testing::Test {
protected:
    void TearDown() override {
        RegexKitLite::setPatternHashForTesting(nullptr);
        RegexKitLite::setMatchTimeLimit(previousLimit_);
        RegexKitLite::clearStringCache();
    }
    // This is read when the fixture is constructed, before the test body changes the limit.
    std::int32_t previousLimit_ = RegexKitLite::matchTimeLimit();
};

// The check passes only if fn throws an ns::Exception with exactly this name and reason. A call
// that returns normally is recorded as a failure, and any other exception type escapes and fails
// the test.
void expectThrows(const std::function<void()>& fn, const std::string& name, const std::string& reason) {
    try {
        fn();
        ADD_FAILURE() << "no exception, expected " << reason;
    } catch (const ns::Exception& e) {
        EXPECT_EQ(e.name(), name);
        EXPECT_EQ(e.reason(), reason);
    }
}

TEST_F(PromoRegex, RangesAndCapturesAreInUtf16Units) {
    // "é" is one unit, the G clef two.
    const RKLText text("\xC3\xA9\xF0\x9D\x84\x9E key=value; other=2");
    EXPECT_EQ(RegexKitLite::rangeOfRegex("(\\w+)=(\\w+)", text), (PTRange{4, 9}));
    EXPECT_EQ(RegexKitLite::rangeOfRegex("(\\w+)=(\\w+)", text, 2), (PTRange{8, 5}));
    EXPECT_EQ(RegexKitLite::stringByMatching("(\\w+)=(\\w+)", text, 1), "key");
    // Starting at 10 falls inside value, so the first pair cannot match and other=2 is found.
    EXPECT_EQ(RegexKitLite::stringByMatching("(\\w+)=(\\w+)", text, PTRange{10, kPTRangeToEnd}), "other=2");
    // A group that took no part in the match yields PTRange().
    EXPECT_EQ(RegexKitLite::rangeOfRegex("(x)?value", text, 1), PTRange());  // the group took no part
    EXPECT_EQ(RegexKitLite::rangeOfRegex("missing", text), (PTRange{kPTNotFound, 0}));
    EXPECT_FALSE(RegexKitLite::stringByMatching("missing", text));
    EXPECT_TRUE(RegexKitLite::isMatchedByRegex(text, "OTHER", 2 /* UREGEX_CASE_INSENSITIVE */, PTRange{0, kPTRangeToEnd}, nullptr));
    EXPECT_FALSE(RegexKitLite::isMatchedByRegex(text, "OTHER"));
    // A match must lie wholly inside the search range.
    EXPECT_EQ(RegexKitLite::rangeOfRegex("key=\\w+", text, PTRange{0, 10}), PTRange());
    // Nested groups count, so this pattern has three.
    EXPECT_EQ(RegexKitLite::captureCountForRegex("(a)(b(c))"), 3);
}

TEST_F(PromoRegex, PatternsSharingASlotStayCorrect) {
    // Every pattern hashes to slot 5, so the alternating patterns keep evicting each other.
    // Results stay correct only if a slot is checked against its actual pattern.
    RegexKitLite::setPatternHashForTesting([](std::u16string_view) { return std::size_t{5}; });
    const RKLText text("abc 123 def");
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(RegexKitLite::rangeOfRegex("[0-9]+", text), (PTRange{4, 3}));
        EXPECT_EQ(RegexKitLite::rangeOfRegex("[a-z]+", text, PTRange{3, kPTRangeToEnd}), (PTRange{8, 3}));
        EXPECT_EQ(RegexKitLite::rangeOfRegex("[0-9]+", text, 0, PTRange{0, kPTRangeToEnd}, 0, nullptr), (PTRange{4, 3}));
        EXPECT_EQ(RegexKitLite::captureCountForRegex("(x)(y)"), 2);
    }
}

TEST_F(PromoRegex, RepeatedSearchIsAnsweredFromTheCache) {
    const RKLText text("one two three");
    RegexKitLite::clearStringCache();
    const std::uint64_t before = RegexKitLite::searchCount();
    // Captures 0, 2 and 1 of the same pattern on the same text object are served by one search.
    // Capture 2 is "wo" at 5, and capture 1 is "t" at 4.
    EXPECT_EQ(RegexKitLite::rangeOfRegex("(t)(\\w+)", text), (PTRange{4, 3}));
    EXPECT_EQ(RegexKitLite::rangeOfRegex("(t)(\\w+)", text, 2), (PTRange{5, 2}));
    EXPECT_EQ(RegexKitLite::rangeOfRegex("(t)(\\w+)", text, 1), (PTRange{4, 1}));
    EXPECT_EQ(RegexKitLite::searchCount(), before + 1);

    // The same text in new storage, or a cleared cache, searches again.
    EXPECT_EQ(RegexKitLite::rangeOfRegex("(t)(\\w+)", RKLText("one two three")), (PTRange{4, 3}));
    EXPECT_EQ(RegexKitLite::searchCount(), before + 2);
    RegexKitLite::clearStringCache();
    EXPECT_EQ(RegexKitLite::rangeOfRegex("(t)(\\w+)", text), (PTRange{4, 3}));
    EXPECT_EQ(RegexKitLite::searchCount(), before + 3);
}

TEST_F(PromoRegex, SearchFromTheLastMatchEndContinues) {
    const RKLText text("a1 b22 c333 d");
    std::vector<std::string> found;
    // Each search restarts at the previous match end and stops at the first not-found result.
    for (std::size_t at = 0;;) {
        PTRange r = RegexKitLite::rangeOfRegex("[0-9]+", text, PTRange{at, kPTRangeToEnd});
        if (!r.found()) break;
        found.push_back(text.utf8(r));
        at = r.end();
    }
    EXPECT_EQ(found, (std::vector<std::string>{"1", "22", "333"}));

    // Empty matches advance by one.
    const RKLText ab("ab");
    // An empty match is returned at the start position itself. Position 2, the text's end, is a
    // valid start and gives {2,0}.
    EXPECT_EQ(RegexKitLite::rangeOfRegex("x*", ab, PTRange{0, kPTRangeToEnd}), (PTRange{0, 0}));
    EXPECT_EQ(RegexKitLite::rangeOfRegex("x*", ab, PTRange{1, kPTRangeToEnd}), (PTRange{1, 0}));
    EXPECT_EQ(RegexKitLite::rangeOfRegex("x*", ab, PTRange{2, kPTRangeToEnd}), (PTRange{2, 0}));
    // A shorter range from the same place still respects its end.
    EXPECT_EQ(RegexKitLite::rangeOfRegex("[0-9]+", text, PTRange{2, 2}), PTRange());
}

TEST_F(PromoRegex, TheCacheKeepsItsOwnTextAlive) {
    // Each text is gone right after its search; the slot still holds it, so
    // the next search never reads freed storage.
    for (int i = 0; i < 50; ++i) {
        // Each RKLText is a temporary that is gone after its search. For i = 3, the string xxx#3
        // gives {3,2}.
        std::string s = std::string(static_cast<std::size_t>(i), 'x') + "#" + std::to_string(i);
        PTRange r = RegexKitLite::rangeOfRegex("#[0-9]+", RKLText(s));
        EXPECT_EQ(r, (PTRange{static_cast<std::size_t>(i), s.size() - static_cast<std::size_t>(i)}));
    }
}

TEST_F(PromoRegex, InvalidPatternGivesMinusOneAndTheErrorTable) {
    PTError error;
    // The bad pattern gives -1 rather than an exception because an error object was supplied. The
    // offset 3 points past the end of a(b, so the post-context is empty.
    EXPECT_EQ(RegexKitLite::captureCountForRegex("a(b", 0, &error), -1);
    EXPECT_EQ(error.domain, "RKLICURegexErrorDomain");
    EXPECT_EQ(error.code, U_REGEX_MISMATCHED_PAREN);
    EXPECT_EQ(error.message, "There was an error compiling the regular expression.");
    const PTDictionary& info = error.userInfo;
    EXPECT_EQ(*info.find("NSLocalizedDescription"), PTValue("There was an error compiling the regular expression."));
    EXPECT_EQ(*info.find("NSLocalizedFailureReason"),
              PTValue("The error U_REGEX_MISMATCHED_PAREN occured at line 1, column 3: a(b<<HERE>>"));
    EXPECT_EQ(*info.find("RKLICURegexRegex"), PTValue("a(b"));
    EXPECT_EQ(*info.find("RKLICURegexRegexOptions"), PTValue(0));
    EXPECT_EQ(*info.find("RKLICURegexErrorName"), PTValue("U_REGEX_MISMATCHED_PAREN"));
    EXPECT_EQ(*info.find("RKLICURegexLine"), PTValue(1));
    EXPECT_EQ(*info.find("RKLICURegexOffset"), PTValue(3));
    EXPECT_EQ(*info.find("RKLICURegexPreContext"), PTValue("a(b"));
    EXPECT_EQ(*info.find("RKLICURegexPostContext"), PTValue(""));

    // Without an error argument: not found, silently.
    EXPECT_EQ(RegexKitLite::rangeOfRegex("[z-a]", RKLText("abc")), PTRange());
    EXPECT_EQ(RegexKitLite::rangeOfRegex("[z-a]", RKLText("abc"), 0, PTRange{0, 3}, 0, &error), PTRange());
    EXPECT_EQ(error.code, U_REGEX_INVALID_RANGE);
    // A later good search clears the error.
    EXPECT_EQ(RegexKitLite::rangeOfRegex("b", RKLText("abc"), 0, PTRange{0, 3}, 0, &error), (PTRange{1, 1}));
    EXPECT_EQ(error.code, 0);
}

TEST_F(PromoRegex, ProgrammingErrorsRaiseNamedExceptions) {
    const RKLText text("abc");
    // These are programming errors, which raise exceptions even though an error argument could be
    // given.
    expectThrows([&] { RegexKitLite::rangeOfRegex(RKLText(), text); }, "NSInvalidArgumentException",
                 "The regular expression argument is NULL.");
    expectThrows([&] { RegexKitLite::captureCountForRegex(RKLText()); }, "NSInvalidArgumentException",
                 "The regular expression argument is NULL.");
    // On 3-unit text, {2,2} ends at 4, and {4,0} starts beyond the length. By contrast, a start
    // exactly at the end is allowed.
    expectThrows([&] { RegexKitLite::rangeOfRegex("a", text, PTRange{2, 2}); }, "NSRangeException",
                 "The search range exceeds the strings bounds.");
    expectThrows([&] { RegexKitLite::rangeOfRegex("a", text, PTRange{4, 0}); }, "NSRangeException",
                 "The search range exceeds the strings bounds.");
    // The pattern has one group, so only captures 0 and 1 are valid.
    expectThrows([&] { RegexKitLite::rangeOfRegex("(a)", text, 2); }, "NSInvalidArgumentException",
                 "The capture argument is not valid.");
    expectThrows([&] { RegexKitLite::rangeOfRegex("(a)", text, -1); }, "NSInvalidArgumentException",
                 "The capture argument is not valid.");
    // The lock was released each time.
    EXPECT_EQ(RegexKitLite::rangeOfRegex("c", text), (PTRange{2, 1}));
}

TEST_F(PromoRegex, SearchOverTheTimeLimitRaisesAndLeavesTheCacheWorking) {
    // Under the limit of 20, the lazy .*? over 20000 "[%" pairs with no closing %] runs out of
    // time and raises instead of returning.
    RegexKitLite::setMatchTimeLimit(20);
    std::string line;
    for (int i = 0; i < 20000; ++i) line += "[%";
    const RKLText text(line);
    expectThrows([&] { RegexKitLite::rangeOfRegex("(\\[%)(?:\\s+)?(.*?)(?:\\s+)?%\\]", text); },
                 "NSInternalInconsistencyException",
                 "ICU regular expression error #" + std::to_string(U_REGEX_TIME_OUT) + ", U_REGEX_TIME_OUT");
    // The same pattern on short text still works: the match runs from "[" at 2 through "]" at 8,
    // length 7.
    EXPECT_EQ(RegexKitLite::rangeOfRegex("(\\[%)(?:\\s+)?(.*?)(?:\\s+)?%\\]", RKLText("x [% a %]")), (PTRange{2, 7}));
}

TEST_F(PromoRegex, EightThreadsAgreeWithOneThread) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::vector<std::string> patterns, texts;
    for (int t = 0; t < kThreads; ++t) {
        patterns.push_back("(w" + std::to_string(t) + ")([a-z]*)");
        std::string text;
        // Each text's words cycle through w0 to w7. Since 7 and 8 share no factor, (k*7+t)%8 takes
        // every value five times over the 40 words, so each pattern matches five times in every
        // text.
        for (int k = 0; k < 40; ++k) text += "w" + std::to_string((k * 7 + t) % kThreads) + "ab" + std::string(k % 5, 'z') + " ";
        texts.push_back(text);
    }
    // Every match of thread t's pattern in every text, with its second group.
    auto scan = [&](int t, const RKLText& text) {
        std::vector<PTRange> out;
        const RKLText pattern(patterns[static_cast<std::size_t>(t)]);
        for (std::size_t at = 0;;) {
            PTRange whole = RegexKitLite::rangeOfRegex(pattern, text, 0, PTRange{at, kPTRangeToEnd}, 0, nullptr);
            if (!whole.found()) break;
            out.push_back(whole);
            // Capture 2 is asked from the same start as the whole match, so it can be served from
            // the cached search.
            out.push_back(RegexKitLite::rangeOfRegex(pattern, text, 0, PTRange{at, kPTRangeToEnd}, 2, nullptr));
            at = whole.end();
        }
        return out;
    };
    std::vector<std::vector<std::vector<PTRange>>> expected(kThreads);
    // Expected results are computed on one thread before any worker starts.
    for (int t = 0; t < kThreads; ++t)
        for (const auto& text : texts) expected[static_cast<std::size_t>(t)].push_back(scan(t, RKLText(text)));

    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::size_t which = static_cast<std::size_t>(round) % texts.size();
                // Each worker writes only its own element of mismatches, so no lock is needed.
                if (scan(t, RKLText(texts[which])) != expected[static_cast<std::size_t>(t)][which])
                    ++mismatches[static_cast<std::size_t>(t)];
                // Clearing the cache every 50 rounds mixes evictions with the other threads'
                // searches.
                if (round % 50 == 0) RegexKitLite::clearStringCache();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

}  // namespace
