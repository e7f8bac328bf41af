/*
 * Builds, archives and restores Score records. initWithScore fills in a fresh game result, while
 * init keeps the member defaults for readers that set fields afterward. encodeWithCoder writes
 * every field but the rank under fixed keys, and initWithCoder reads them back, taking absent or
 * null values as defaults and refusing mistyped ones with ns::ArchiveError. registerArchiveClass
 * ties the name "Score" to this class for the unarchiver; the queue calls it before reading its
 * file.
 */
#include "kova/Score.h"

#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Locale.h"

bool Score::init() { return true; }

bool Score::initWithScore(std::int64_t score, int level, int difficulty, std::string alias) {
    score_ = score;
    level_ = level;
    difficulty_ = difficulty;
    alias_ = std::move(alias);
    // -1 sets a new result apart from archived or listed ones, which keep rank 0.
    rank_ = -1;
    newEntry_ = true;
    timestamp_ = ns::plist::Date::now();
    countryCode_ = ns::locale::countryCode();
    gameMode_ = 1;
    version_ = 1;
    return true;
}

Score* Score::scoreWithScore(std::int64_t score, int level, int difficulty, std::string alias) {
    // The lambda captures by reference, so alias is moved only when the factory runs the
    // initializer.
    return ns::createWith<Score>(
        [&](Score* s) { return s->initWithScore(score, level, difficulty, std::move(alias)); });
}

void Score::registerArchiveClass() {
    static std::once_flag once;
    // call_once makes repeated or concurrent calls register the class a single time.
    std::call_once(once, [] { ns::registerArchivableClass<Score>(kArchiveClassName); });
}

void Score::encodeWithCoder(ns::KeyedArchiver& coder) const {
    coder.encodeObject(ns::plist::Value(score_), "score");
    coder.encodeObject(ns::plist::Value(alias_), "alias");
    coder.encodeInt(level_, "level");
    coder.encodeInt(difficulty_, "difficulty");
    coder.encodeBool(newEntry_, "newEntry");
    // A missing timestamp is written as a default Value rather than skipped, so the key is present
    // in every archive.
    coder.encodeObject(timestamp_ ? ns::plist::Value(*timestamp_) : ns::plist::Value(), "timestamp");
    coder.encodeObject(ns::plist::Value(countryCode_), "countryCode");
    coder.encodeInt(gameMode_, "gameMode");
    coder.encodeInt(version_, "version");
}

namespace {

// A string field: a string, or absent / null (empty). Anything else refuses
// the record.
std::string stringField(ns::KeyedUnarchiver& coder, const std::string& key) {
    ns::plist::Value v = coder.decodeObject(key);
    // An absent key and an explicit null both give an empty string.
    if (v.isNull()) return {};
    if (!v.isString()) throw ns::ArchiveError("Score field \"" + key + "\" is " + ns::plist::describe(v.type()));
    return v.asString();
}

}  // namespace

bool Score::initWithCoder(ns::KeyedUnarchiver& coder) {
    init();
    ns::plist::Value score = coder.decodeObject("score");
    // Any plist number is accepted, so a score stored as a real such as 12500.0 is converted
    // through toInteger.
    if (score.isInteger() || score.isReal() || score.isBool())
        score_ = score.toInteger();
    else if (!score.isNull())
        throw ns::ArchiveError(std::string("Score field \"score\" is ") + ns::plist::describe(score.type()));
    alias_ = stringField(coder, "alias");
    level_ = coder.decodeInt32("level");
    difficulty_ = coder.decodeInt32("difficulty");
    newEntry_ = coder.decodeBool("newEntry");
    ns::plist::Value when = coder.decodeObject("timestamp");
    if (when.isDate())
        timestamp_ = when.asDate();
    else if (!when.isNull())
        throw ns::ArchiveError(std::string("Score field \"timestamp\" is ") + ns::plist::describe(when.type()));
    countryCode_ = stringField(coder, "countryCode");
    // Read only when present, so archives lacking these keys keep 1 from the member defaults.
    if (coder.containsValue("gameMode")) gameMode_ = coder.decodeInt32("gameMode");
    if (coder.containsValue("version")) version_ = coder.decodeInt32("version");
    return true;
}

std::string Score::description() const {
    // The score is cast to long long so it matches %lld whatever type int64_t is.
    return ns::format("<Score = %@ alias=\"%@\" score=%lld level=%d rank=%d country=\"%@\"%@>", addressString(), alias_,
                      static_cast<long long>(score_), level_, rank_, countryCode_, newEntry_ ? " new" : "");
}
