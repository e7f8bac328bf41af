// Score, its archive and the score replies read without a server: the
// timestamp format, list parsing and the rank reply.
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "KovaTestSupport.h"
#include "kova/Score.h"
#include "kova/ScoreServices.h"
#include "platform/commoncrypto/Digest.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/plist/KeyedArchive.h"

namespace {

using ns::plist::Date;

// A byte view over the string's characters, not a copy, valid only while the string lives.
std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class ScoreModel : public KovaHomeTest {
protected:
    // Score is registered before each test so the unarchiver can map the class name Score to it.
    void SetUp() override {
        KovaHomeTest::SetUp();
        Score::registerArchiveClass();
    }
    // Drains the objects released into the pool at the end of each test.
    ns::AutoreleasePool pool_;
};

TEST_F(ScoreModel, NewScoreTakesTheLocaleClockAndDefaults) {
    // The environment's locale and a fake wall clock decide what a new score takes.
    testsupport::ScopedEnv lang("LC_ALL", "de_AT.UTF-8");
    ns::ScopedClock wall(ns::ClockKind::Wall, std::make_shared<ns::FakeClock>(Date::kReferenceToUnix + 500.0));
    // A new score's timestamp is the clock's time, 500 s past the reference date here. The country
    // comes from the locale's region, AT for de_AT; the rank starts at -1, and game mode and
    // version at 1.
    Score* s = Score::scoreWithScore(-40, 3, 1, "Ana & Bo");
    EXPECT_EQ(s->score(), -40);
    EXPECT_EQ(s->level(), 3);
    EXPECT_EQ(s->difficulty(), 1);
    EXPECT_EQ(s->alias(), "Ana & Bo");
    EXPECT_EQ(s->rank(), -1);
    EXPECT_TRUE(s->newEntry());
    ASSERT_TRUE(s->timestamp());
    EXPECT_DOUBLE_EQ(s->timestamp()->sinceReferenceDate, 500.0);
    EXPECT_EQ(s->countryCode(), "AT");
    EXPECT_EQ(s->gameMode(), 1);
    EXPECT_EQ(s->version(), 1);
}

TEST_F(ScoreModel, ArchiveRoundTripDropsTheRankAndKeepsTheRest) {
    Score* a = Score::scoreWithScore(1234567, 7, 1, "Zoë");
    a->setRank(17);
    a->setCountryCode("US");
    // b has no timestamp and is not a new entry, to check that an absent value and false both
    // survive.
    Score* b = Score::scoreWithScore(5, 0, 1, "");
    b->setNewEntry(false);
    b->setTimestamp(std::nullopt);
    auto data = ns::KeyedArchiver::archivedData(ns::plist::Array{a, b});
    ns::plist::Value back = ns::KeyedUnarchiver::unarchiveObject(data);
    ASSERT_TRUE(back.isArray());
    ASSERT_EQ(back.size(), 2u);
    Score* a2 = back.asArray()[0].object<Score>();
    Score* b2 = back.asArray()[1].object<Score>();
    ASSERT_TRUE(a2 && b2);
    // The rank is not archived: a2 reads 0, not the 17 it had and not the -1 of a new score.
    EXPECT_EQ(a2->rank(), 0);
    EXPECT_TRUE(a2->newEntry());
    EXPECT_EQ(a2->score(), 1234567);
    EXPECT_EQ(a2->alias(), "Zoë");
    EXPECT_EQ(a2->level(), 7);
    EXPECT_EQ(a2->countryCode(), "US");
    EXPECT_EQ(a2->timestamp(), a->timestamp());
    EXPECT_FALSE(b2->newEntry());
    EXPECT_FALSE(b2->timestamp());
    EXPECT_EQ(b2->alias(), "");
}

// A queue file written by hand in the keyed-archive layout: two scores, one
// with every field and one with only some (missing ones read as defaults).
TEST_F(ScoreModel, HandMadeArchiveReads) {
    // Most values are references ({CF$UID: n}) to index n of $objects. Root is 1, the array, whose
    // items are 3 and 8; 4 is A's score 48200, 5 its alias, 6 its date, 9 its country GB, and 11
    // is B's score 9; 7 and 10 describe the Score and date classes.
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>$archiver</key><string>NSKeyedArchiver</string>
 <key>$version</key><integer>100000</integer>
 <key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
 <key>$objects</key><array>
  <string>$null</string>
  <dict><key>$class</key><dict><key>CF$UID</key><integer>2</integer></dict>
        <key>NS.objects</key><array><dict><key>CF$UID</key><integer>3</integer></dict>
                                   <dict><key>CF$UID</key><integer>8</integer></dict></array></dict>
  <dict><key>$classname</key><string>NSMutableArray</string>
        <key>$classes</key><array><string>NSMutableArray</string><string>NSArray</string><string>NSObject</string></array></dict>
  <dict><key>$class</key><dict><key>CF$UID</key><integer>7</integer></dict>
        <key>score</key><dict><key>CF$UID</key><integer>4</integer></dict>
        <key>alias</key><dict><key>CF$UID</key><integer>5</integer></dict>
        <key>level</key><integer>2</integer>
        <key>difficulty</key><integer>1</integer>
        <key>newEntry</key><true/>
        <key>timestamp</key><dict><key>CF$UID</key><integer>6</integer></dict>
        <key>countryCode</key><dict><key>CF$UID</key><integer>9</integer></dict>
        <key>gameMode</key><integer>1</integer>
        <key>version</key><integer>1</integer></dict>
  <integer>48200</integer>
  <string>Jo Lee</string>
  <dict><key>$class</key><dict><key>CF$UID</key><integer>10</integer></dict><key>NS.time</key><real>3600</real></dict>
  <dict><key>$classname</key><string>Score</string><key>$classes</key><array><string>Score</string><string>NSObject</string></array></dict>
  <dict><key>$class</key><dict><key>CF$UID</key><integer>7</integer></dict>
        <key>score</key><dict><key>CF$UID</key><integer>11</integer></dict>
        <key>level</key><integer>4</integer></dict>
  <string>GB</string>
  <dict><key>$classname</key><string>NSDate</string><key>$classes</key><array><string>NSDate</string><string>NSObject</string></array></dict>
  <integer>9</integer>
 </array>
</dict></plist>)";
    // bytes points into the string literal, which lives as long as the program.
    ns::plist::Value v = ns::KeyedUnarchiver::unarchiveObject(bytes(xml));
    ASSERT_TRUE(v.isArray());
    ASSERT_EQ(v.size(), 2u);
    Score* a = v.asArray()[0].object<Score>();
    Score* b = v.asArray()[1].object<Score>();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->score(), 48200);
    EXPECT_EQ(a->alias(), "Jo Lee");
    EXPECT_EQ(a->level(), 2);
    EXPECT_TRUE(a->newEntry());
    // The file stores no rank, so it reads 0.
    EXPECT_EQ(a->rank(), 0);
    ASSERT_TRUE(a->timestamp());
    // NS.time counts seconds since the reference date, 3600 here.
    EXPECT_DOUBLE_EQ(a->timestamp()->sinceReferenceDate, 3600.0);
    EXPECT_EQ(a->countryCode(), "GB");
    EXPECT_EQ(b->score(), 9);
    EXPECT_EQ(b->level(), 4);
    // B stores only score and level; its alias reads empty, newEntry false, and game mode and
    // version 1.
    EXPECT_EQ(b->alias(), "");
    EXPECT_FALSE(b->newEntry());
    EXPECT_EQ(b->gameMode(), 1);
    EXPECT_EQ(b->version(), 1);
}

TEST_F(ScoreModel, TimestampsReadInEnglishWithTheirOffset) {
    testsupport::ScopedEnv lang("LC_ALL", "fr_FR.UTF-8");  // never the user's month names
    struct Case {
        const char* text;
        std::optional<double> unix;
    } cases[] = {
        {"5 Mar 2012 14:03:07 +0000", 1330956187.0},
        {"05 Mar 2012 14:03:07 +0000", 1330956187.0},
        {"5 Mar 2012 14:03:07 -0500", 1330956187.0 + 5 * 3600},
        {"5 Mar 2012 14:03:07 +0130", 1330956187.0 - 5400},
        {"29 Feb 2012 00:00:00 +0000", 1330473600.0},
        {"31 Dec 1999 23:59:59 +0000", 946684799.0},
        {"30 Feb 2012 00:00:00 +0000", std::nullopt},
        {"5 mars 2012 14:03:07 +0000", std::nullopt},
        {"5 Mar 2012 14:03:07", std::nullopt},
        {"5 Mar 2012 24:00:00 +0000", std::nullopt},
        {"2012-03-05T14:03:07Z", std::nullopt},
        {"", std::nullopt},
        {"5 Mar 2012 14:03:07 +0000 trailing", std::nullopt},
    };
    for (const auto& c : cases) {
        // The format is day, English month, year, time and a required numeric offset. -0500 is
        // five hours behind UTC, so 18000 s are added, and +0130 takes 5400 s off. Impossible
        // dates or hours, local month names, other formats and trailing text fail.
        auto d = ScoreParser::parseTimestamp(c.text);
        ASSERT_EQ(d.has_value(), c.unix.has_value()) << c.text;
        if (d) {
            EXPECT_DOUBLE_EQ(d->unixTime(), *c.unix) << c.text;
        }
    }
}

TEST_F(ScoreModel, ListRepliesKeepOrderAndMarkNewEntries) {
    const char* xml = R"(<?xml version="1.0"?>
<scores>
  <score-data><alias> Ana &amp; Bo </alias><score>1234567</score><level>3</level>
    <timestamp>5 Mar 2012 14:03:07 -0500</timestamp><country>us</country><newEntry/></score-data>
  <score-data><alias>Kim</alias><score>900</score><level>3</level>
    <timestamp>yesterday</timestamp><country>KR</country><newEntry>false</newEntry><extra>x</extra></score-data>
  <score-data><alias>Lu</alias><score>-20</score><level>3</level>
    <timestamp>1 Jan 2013 00:00:00 +0000</timestamp><country></country></score-data>
</scores>)";
    // Each <score-data> becomes one Score, in document order.
    ScoreList list = ScoreParser::parseList(bytes(xml));
    ASSERT_EQ(list.size(), 3u);
    // Text is trimmed and &amp; is decoded; the country is kept as sent, lower case included.
    EXPECT_EQ(list[0]->alias(), "Ana & Bo");
    EXPECT_EQ(list[0]->score(), 1234567);
    EXPECT_EQ(list[0]->level(), 3);
    EXPECT_EQ(list[0]->countryCode(), "us");
    // An empty <newEntry/> marks the score; without the element it stays false.
    EXPECT_TRUE(list[0]->newEntry());
    ASSERT_TRUE(list[0]->timestamp());
    EXPECT_DOUBLE_EQ(list[0]->timestamp()->unixTime(), 1330956187.0 + 5 * 3600);
    // Parsed scores start at rank 0, not at the -1 of a new score.
    EXPECT_EQ(list[0]->rank(), 0);
    EXPECT_EQ(list[1]->alias(), "Kim");
    EXPECT_TRUE(list[1]->newEntry());  // any text marks it
    // 'yesterday' is not a valid timestamp, so this score has none.
    EXPECT_FALSE(list[1]->timestamp());
    EXPECT_FALSE(list[2]->newEntry());
    EXPECT_EQ(list[2]->score(), -20);
    EXPECT_EQ(list[2]->countryCode(), "");
}

TEST_F(ScoreModel, EmptyAndBrokenListReplies) {
    struct Case {
        const char* body;
        std::size_t count;
    } cases[] = {
        {"", 0},
        {"<scores/>", 0},
        {"<scores></scores>", 0},
        {"not xml at all", 0},
        // Malformed after the first entry: what was read stays.
        {"<scores><score-data><alias>A</alias><score>5</score></score-data><score-data><alias>B</ali", 1},
        {"<alias>stray</alias>", 0},
    };
    // An empty or broken reply gives a short or empty list, and a stray <alias> outside
    // <score-data> makes no entry.
    for (const auto& c : cases) EXPECT_EQ(ScoreParser::parseList(bytes(c.body)).size(), c.count) << c.body;
}

TEST_F(ScoreModel, RankReplies) {
    struct Case {
        const char* body;
        std::optional<int> rank;
    } cases[] = {
        {"<rank><place>17</place></rank>", 17},
        {"<place></place>", 0},
        {"<place> 3 </place>", 3},
        {"junk<place>2</place><place>9</place>", 2},
        {"</place><place>5</place>", 5},  // a closing tag before the opening one is not the end
        {"</place><place>5", std::nullopt},
        {"<place>5", std::nullopt},
        {"", std::nullopt},
        {"<rank>4</rank>", std::nullopt},
    };
    // The cases show the reply need not be well-formed XML. The text from the first <place> up to
    // the next </place> after it is read and trimmed, and empty text reads 0. With no closing tag
    // after the opening one, or no <place> at all, there is no rank.
    for (const auto& c : cases) EXPECT_EQ(RankingService::parseRank(bytes(c.body)), c.rank) << c.body;
}

TEST_F(ScoreModel, SubmitCheckValueCoversTheRawFields) {
    Score* s = Score::scoreWithScore(1500, 2, 1, "Ana & Bo");
    s->setCountryCode("");
    // submitParameters turns the score into named request parameters; calculateHash then adds the
    // check value, computed with the device id.
    KOVAParameters p = PostScoreService::submitParameters(s);
    PostScoreService::calculateHash(p, "dev-1");
    auto value = [&](const char* key) {
        for (auto& [k, v] : p)
            if (k == key) return v.asString();
        return std::string("<none>");
    };
    EXPECT_EQ(value("alias"), "Ana & Bo");
    EXPECT_EQ(value("country"), "");  // sent empty
    EXPECT_EQ(value("gameTime"), "0");
    // gameTime and gameId are both set values in these parameters.
    EXPECT_EQ(value("gameId"), "4");
    const std::string base = value("hash");
    // 32 hex digits, one MD5 digest.
    EXPECT_EQ(base.size(), 32u);
    // The digest of the documented concatenation ("md5 -s" of the same text).
    EXPECT_EQ(base, ns::crypto::hex(ns::crypto::md5("wheat on the ridgesubmitdev-1Ana & Bo150021101")));
    // Every covered field changes it.
    for (auto change : {+[](Score* x) { x->setAlias("Ana & Bob"); }, +[](Score* x) { x->setScore(1501); },
                        +[](Score* x) { x->setLevel(3); }, +[](Score* x) { x->setDifficulty(2); },
                        +[](Score* x) { x->setGameMode(2); }, +[](Score* x) { x->setVersion(2); }}) {
        // Each change starts from the same score, so only one field differs from the one behind
        // base.
        Score* t = Score::scoreWithScore(1500, 2, 1, "Ana & Bo");
        change(t);
        KOVAParameters q = PostScoreService::submitParameters(t);
        PostScoreService::calculateHash(q, "dev-1");
        // Reads the last parameter, the one that calculateHash adds.
        EXPECT_NE(q.back().second.asString(), base);
    }
}

}  // namespace
