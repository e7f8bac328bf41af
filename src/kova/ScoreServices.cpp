/*
 * Builds the score server's requests and reads its replies. Each request method builds a path plus
 * parameters with the shared factory and hands the request to executeWithRequest. processResponse
 * turns the reply body into one plist value off the main thread, and didFinishLoadingWithResult
 * unwraps that value for the client on the main thread. ScoreParser fills one Score per
 * "score-data" element through one handler per field, and RankingService reuses its integer
 * reader. PostScoreService signs its parameters with an MD5 over a fixed key order before sending.
 */
#include "kova/ScoreServices.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

#include "kova/KOVAServers.h"
#include "platform/bundle/Device.h"
#include "platform/commoncrypto/Digest.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

namespace {

// These paths are joined to the factory's host; the rank and submit paths also get the device
// identifier appended.
constexpr const char* kTop25Path = "/Lumo/rest/scores/top/25";
constexpr const char* kTop1Path = "/Lumo/rest/scores/top/1";
constexpr const char* kRankPath = "/Lumo/rest/scores/rank/";
constexpr const char* kSubmitPath = "/Lumo/rest/scores/submit/";

std::string text(std::int64_t n) { return std::to_string(n); }

// Returns the first entry with this key whose value is a string. A key that has only a non-string
// value counts as missing, so calculateHash leaves it out of the hash input.
const std::string* findParameter(const KOVAParameters& parameters, std::string_view key) {
    for (const auto& [k, v] : parameters)
        if (k == key && v.isString()) return &v.asString();
    return nullptr;
}

}  // namespace

// --- ScoreParser ---

ns::plist::Value ScoreParser::result() const { return score_ ? ns::plist::Value(score_) : ns::plist::Value(); }

// Maps each child element name of "score-data" to the handler that stores its text in the current
// Score; other element names have no entry here.
void ScoreParser::createHandlerDictionary() {
    setHandler("alias", NS_SEL(ScoreParser::handleAlias));
    setHandler("score", NS_SEL(ScoreParser::handleScore));
    setHandler("level", NS_SEL(ScoreParser::handleLevel));
    setHandler("timestamp", NS_SEL(ScoreParser::handleTimestamp));
    setHandler("country", NS_SEL(ScoreParser::handleCountry));
    setHandler("newEntry", NS_SEL(ScoreParser::handleNewEntry));
}

void ScoreParser::parserDidStartElement(ns::XMLParser* parser, const std::string& elementName,
                                        const std::string& namespaceURI, const std::string& qualifiedName,
                                        const std::map<std::string, std::string>& attributes) {
    // A fresh Score is made before the base class handles the element, so each entry of a list
    // gets its own object and the fields read after it land there.
    if (elementName == kScoreElementName) score_ = ns::adopt(ns::make<Score>());
    KOVABaseParser::parserDidStartElement(parser, elementName, namespaceURI, qualifiedName, attributes);
}

// A field outside any "score-data" element has no Score to go to.
#define SCORE_FIELD(statement) \
    do {                       \
        if (score_) statement; \
    } while (0)

void ScoreParser::handleAlias() { SCORE_FIELD(score_->setAlias(trimmedText(kMaxAliasBytes))); }
void ScoreParser::handleScore() { SCORE_FIELD(score_->setScore(integerValue(trimmedText()))); }
void ScoreParser::handleLevel() {
    // The 64-bit value is clamped before narrowing, so "99999999999" becomes INT_MAX rather than a
    // wrapped number.
    SCORE_FIELD(score_->setLevel(static_cast<int>(std::clamp<std::int64_t>(
        integerValue(trimmedText()), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))));
}
void ScoreParser::handleTimestamp() { SCORE_FIELD(score_->setTimestamp(parseTimestamp(trimmedText()))); }
void ScoreParser::handleCountry() { SCORE_FIELD(score_->setCountryCode(trimmedText(kMaxCountryBytes))); }
// Only the element's presence matters; its text is never read.
void ScoreParser::handleNewEntry() { SCORE_FIELD(score_->setNewEntry(true)); }

#undef SCORE_FIELD

std::int64_t ScoreParser::integerValue(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Accumulate toward the sign so that the minimum fits.
    constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    std::int64_t v = 0;
    for (char c : s) {
        // Reading stops at the first non-digit, so "12abc" gives 12, while "abc" or a lone "-"
        // gives 0.
        if (c < '0' || c > '9') break;
        int d = c - '0';
        if (negative) {
            // Negative values are built downward, so "-9223372036854775808" reaches the minimum
            // exactly, which a positive intermediate could not hold. Each check stops one step
            // early and returns the limit instead of overflowing.
            if (v < (lo + d) / 10) return lo;
            v = v * 10 - d;
        } else {
            if (v > (hi - d) / 10) return hi;
            v = v * 10 + d;
        }
    }
    return v;
}

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March so that the leap day falls at the end of the year: January and
    // February belong to the previous year. Worked example: 1970-01-01 gives y=1969, era 4, yoe
    // 369, doy 306 and doe 135080, and 4·146097+135080−719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads exactly `n` digits (n > 0) or 1..n digits when `exact` is false.
bool readNumber(std::string_view& s, int minDigits, int maxDigits, int& out) {
    int count = 0;
    int v = 0;
    // Reading stops after maxDigits, so a fifth digit after a four-digit year stays in s and the
    // following expect(' ') fails.
    while (count < maxDigits && !s.empty() && s.front() >= '0' && s.front() <= '9') {
        v = v * 10 + (s.front() - '0');
        s.remove_prefix(1);
        ++count;
    }
    out = v;
    return count >= minDigits;
}

bool expect(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<ns::plist::Date> ScoreParser::parseTimestamp(std::string_view s) {
    static constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                            "jul", "aug", "sep", "oct", "nov", "dec"};
    int day, year, hour, minute, second, zone;
    // The day takes one or two digits; every later field has a fixed width.
    if (!readNumber(s, 1, 2, day) || !expect(s, ' ')) return std::nullopt;
    if (s.size() < 3) return std::nullopt;
    std::string month;
    // Matching is case-insensitive over the first three bytes only. "MAR" and "mar" both give 3,
    // while a full name such as "March" leaves "ch" behind and fails at the next space check.
    for (int i = 0; i < 3; ++i) month.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s[i]))));
    s.remove_prefix(3);
    auto it = std::find_if(kMonths.begin(), kMonths.end(), [&](const char* m) { return month == m; });
    if (it == kMonths.end()) return std::nullopt;
    const unsigned monthNumber = static_cast<unsigned>(it - kMonths.begin()) + 1;
    if (!expect(s, ' ') || !readNumber(s, 4, 4, year) || !expect(s, ' ')) return std::nullopt;
    if (!readNumber(s, 2, 2, hour) || !expect(s, ':') || !readNumber(s, 2, 2, minute) || !expect(s, ':') ||
        !readNumber(s, 2, 2, second) || !expect(s, ' '))
        return std::nullopt;
    if (s.empty() || (s.front() != '+' && s.front() != '-')) return std::nullopt;
    const bool west = s.front() == '-';
    s.remove_prefix(1);
    if (!readNumber(s, 4, 4, zone) || !s.empty()) return std::nullopt;
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gets 29 days only in leap years, so "29 Feb 2011" is rejected while "29 Feb 2012"
    // passes.
    int monthDays = kDays[monthNumber - 1] + (monthNumber == 2 && isLeap(year) ? 1 : 0);
    const int zoneHours = zone / 100, zoneMinutes = zone % 100;
    if (day < 1 || day > monthDays || hour > 23 || minute > 59 || second > 59 || zoneHours > 23 || zoneMinutes > 59)
        return std::nullopt;
    // Worked example: "5 Mar 2012 14:03:07 -0500" gives zone 500, which is 5 hours west and an
    // offset of −18000 s. Subtracting the offset moves the local 14:03:07 to 19:03:07 UTC.
    const double offset = (zoneHours * 3600.0 + zoneMinutes * 60.0) * (west ? -1 : 1);
    const double unix = static_cast<double>(daysFromCivil(year, monthNumber, static_cast<unsigned>(day))) * 86400.0 +
                        hour * 3600.0 + minute * 60.0 + second - offset;
    return ns::plist::Date::fromUnixTime(unix);
}

ScoreList ScoreParser::parseList(std::span<const std::uint8_t> body) {
    // The element parser is handed to a KOVAArrayParser that collects one result per "score-data"
    // element. Entries of the resulting array that hold no Score are skipped.
    auto element = ns::adopt(ns::make<ScoreParser>());
    auto list = ns::adopt(
        ns::makeWith<KOVAArrayParser>([&](KOVAArrayParser* p) { return p->init(kScoreElementName, element.get()); }));
    list->parse(body);
    ScoreList scores;
    ns::plist::Value result = list->result();
    if (result.isArray())
        for (const auto& v : result.asArray())
            if (Score* s = v.object<Score>()) scores.emplace_back(s);
    return scores;
}

// --- services ---

bool ScoreService::init() {
    // When the base init fails, false is returned before any factory exists.
    if (!KOVAService::init()) return false;
    factory_ = ns::adopt(ns::make<KOVARequestFactory>(KOVAServers::host(KOVAServers::Server::Score)));
    factory_->setUseSSL(true);
    // Certificate checks stay on for every service derived from this base.
    setTrustAllCertificates(false);
    return true;
}

KOVAParameters GetScoresService::parametersForLevel(int level, int difficulty) {
    return {{"level", text(level)},
            {"difficulty", text(difficulty)},
            {"gameMode", "1"},
            {"gameId", text(GAME_ID)},
            {"version", "1"}};
}

void GetScoresService::getTop25ScoresForLevel(int level, int difficulty) {
    cancel();
    executeWithRequest(factory_->requestWithPath(kTop25Path, parametersForLevel(level, difficulty)));
}

// Both list requests share parametersForLevel and differ only in the path.
void GetScoresService::getTopScoreForLevel(int level, int difficulty) {
    cancel();
    executeWithRequest(factory_->requestWithPath(kTop1Path, parametersForLevel(level, difficulty)));
}

ns::plist::Value GetScoresService::processResponse(ns::HTTPURLResponse*, const std::vector<std::uint8_t>& data) {
    ns::plist::Array array;
    // This runs off the main thread. The Scores are wrapped into a plist array so they travel to
    // the main thread as one value, and didFinishLoadingWithResult unwraps them again.
    for (auto& s : ScoreParser::parseList(data)) array.emplace_back(s);
    return array;
}

void GetScoresService::didFinishLoadingWithResult(const ns::plist::Value& result) {
    ScoreList scores;
    if (result.isArray())
        for (const auto& v : result.asArray())
            if (Score* s = v.object<Score>()) scores.emplace_back(s);
    // A non-array result still reaches the client, as an empty list.
    if (client_) client_->gotScores(scores);
}

void GetScoresService::didFailWithError(ns::Error* error) {
    if (client_) client_->scoresFailed(error);
}

void RankingService::getRankForScore(std::int64_t score, int level, int difficulty) {
    cancel();
    // The rank asked for belongs to this device, whose identifier is the last path segment.
    executeWithRequest(
        factory_->requestWithPath(kRankPath + ns::device::uniqueIdentifier(), {{"score", text(score)},
                                                                               {"level", text(level)},
                                                                               {"difficulty", text(difficulty)},
                                                                               {"gameMode", "1"},
                                                                               {"gameId", text(GAME_ID)},
                                                                               {"version", "1"}}));
}

void RankingService::getBestRankForLevel(int level, int difficulty) {
    cancel();
    executeWithRequest(
        factory_->requestWithPath(kRankPath + ns::device::uniqueIdentifier(), {{"level", text(level)},
                                                                               {"difficulty", text(difficulty)},
                                                                               {"gameMode", "1"},
                                                                               {"gameId", text(GAME_ID)},
                                                                               {"version", "1"}}));
}

std::optional<int> RankingService::parseRank(std::span<const std::uint8_t> body) {
    // The body is scanned as raw bytes, not parsed as XML. For example, "<rank><place> 17
    // </place></rank>" gives 17, because integerValue skips the leading blank.
    std::string_view s(reinterpret_cast<const char*>(body.data()), body.size());
    static constexpr std::string_view kOpen = "<place>", kClose = "</place>";
    const auto open = s.find(kOpen);
    if (open == std::string_view::npos) return std::nullopt;
    const auto start = open + kOpen.size();
    const auto close = s.find(kClose, start);
    if (close == std::string_view::npos) return std::nullopt;
    return static_cast<int>(std::clamp<std::int64_t>(ScoreParser::integerValue(s.substr(start, close - start)),
                                                     std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

ns::plist::Value RankingService::processResponse(ns::HTTPURLResponse*, const std::vector<std::uint8_t>& data) {
    auto rank = parseRank(data);
    // A reply without a place gives a null value, which didFinishLoadingWithResult reports as
    // rankingFailed(nullptr).
    return rank ? ns::plist::Value(*rank) : ns::plist::Value();
}

void RankingService::didFinishLoadingWithResult(const ns::plist::Value& result) {
    if (!client_) return;
    if (result.isInteger())
        client_->gotRank(static_cast<int>(result.asInteger()));
    else
        client_->rankingFailed(nullptr);
}

void RankingService::didFailWithError(ns::Error* error) {
    if (client_) client_->rankingFailed(error);
}

KOVAParameters PostScoreService::submitParameters(const Score* score) {
    // gameMode and version come from the score here, while the list and rank requests always send
    // "1" for both; gameTime is always "0".
    return {{"score", text(score->score())},
            {"level", text(score->level())},
            {"difficulty", text(score->difficulty())},
            {"gameMode", text(score->gameMode())},
            {"gameId", text(GAME_ID)},
            {"version", text(score->version())},
            {"gameTime", "0"},
            {"alias", score->alias()},
            {"country", score->countryCode()}};
}

void PostScoreService::calculateHash(KOVAParameters& parameters, const std::string& deviceIdentifier) {
    std::string input = std::string(kSalt) + "submit" + deviceIdentifier;
    // The hash order is fixed and differs from the parameter order, and a key without a string
    // value adds nothing. "hash" is not among these keys, so a recomputation never feeds an old
    // hash back in, and an existing entry is overwritten rather than duplicated.
    for (const char* key : {"alias", "score", "level", "difficulty", "gameMode", "gameTime", "version"}) {
        const std::string* value = findParameter(parameters, key);
        if (value) input += *value;
    }
    auto digest = ns::crypto::md5(input);
    std::string hash = ns::crypto::hex(digest);
    auto it = std::find_if(parameters.begin(), parameters.end(), [](const auto& p) { return p.first == "hash"; });
    if (it != parameters.end())
        it->second = hash;
    else
        parameters.emplace_back("hash", hash);
}

void PostScoreService::postScore(Score* score) {
    if (!score) throw ns::Exception("Invalid method call", "postScore needs a score");
    // The identifier is read once, so the hash and the path use the same value.
    const std::string device = ns::device::uniqueIdentifier();
    KOVAParameters parameters = submitParameters(score);
    calculateHash(parameters, device);
    ns::URLRequest* request = factory_->requestWithPath(kSubmitPath + device, parameters);
    executeWithRequest(request);  // throws while a post is on its way; the kept score stays
    score_ = score;
}

void PostScoreService::postScore(std::int64_t score, int level, int difficulty, const std::string& alias) {
    postScore(Score::scoreWithScore(score, level, difficulty, alias));
}

ns::plist::Value PostScoreService::processResponse(ns::HTTPURLResponse*, const std::vector<std::uint8_t>&) {
    return {};  // the reply is not read: a status below 300 accepts
}

void PostScoreService::didFinishLoadingWithResult(const ns::plist::Value&) {
    // The local reference keeps the posted Score alive during the callback, where the client may
    // start the next post and replace score_.
    ns::Ref<Score> score = score_;
    if (client_) client_->scorePosted(score.get());
}

void PostScoreService::didFailWithError(ns::Error* error) {
    if (client_) client_->postFailed(error);
}
