// Score: one result of one game as the score server knows it. The game-over
// screen makes it, ScoreQueue keeps it until the server has accepted it, the
// list replies are read into it and the high-score screen shows it.
//
//   Score* s = Score::scoreWithScore(12500, 3, 1, "Ana");   // autoreleased
//   s->rank() == -1, s->newEntry() == true, timestamp = now
//
// Archived with the keyed archiver under the class name "Score" with the
// keys "score", "alias", "level", "difficulty", "newEntry", "timestamp",
// "countryCode", "gameMode" and "version"; the rank is not stored, so a
// score read back has rank 0 (as one read from the server).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/plist/Value.h"

class Score : public ns::Object, public ns::Coding {
public:
    static constexpr const char* kArchiveClassName = "Score";

    // Plain: score 0, rank 0, newEntry NO, no timestamp, gameMode and
    // version 1 (what a list reply or an archive then fills in).
    bool init();
    // A new result: rank -1, newEntry YES, timestamp now, the locale's
    // country code, gameMode 1, version 1.
    bool initWithScore(std::int64_t score, int level, int difficulty, std::string alias);
    static Score* scoreWithScore(std::int64_t score, int level, int difficulty, std::string alias);

    // Makes "Score" known to the keyed unarchiver (safe to call often).
    static void registerArchiveClass();

    std::int64_t score() const { return score_; }
    void setScore(std::int64_t score) { score_ = score; }
    const std::string& alias() const { return alias_; }
    void setAlias(std::string alias) { alias_ = std::move(alias); }
    int level() const { return level_; }
    void setLevel(int level) { level_ = level; }
    int difficulty() const { return difficulty_; }
    void setDifficulty(int difficulty) { difficulty_ = difficulty; }
    int rank() const { return rank_; }
    void setRank(int rank) { rank_ = rank; }
    bool newEntry() const { return newEntry_; }
    void setNewEntry(bool newEntry) { newEntry_ = newEntry; }
    // nullopt: no time (a list entry whose timestamp could not be read).
    const std::optional<ns::plist::Date>& timestamp() const { return timestamp_; }
    void setTimestamp(std::optional<ns::plist::Date> timestamp) { timestamp_ = timestamp; }
    const std::string& countryCode() const { return countryCode_; }
    void setCountryCode(std::string code) { countryCode_ = std::move(code); }
    int gameMode() const { return gameMode_; }
    void setGameMode(int mode) { gameMode_ = mode; }
    int version() const { return version_; }
    void setVersion(int version) { version_ = version; }

    // ns::Coding
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    bool initWithCoder(ns::KeyedUnarchiver& coder) override;

    std::string description() const override;

private:
    std::int64_t score_ = 0;
    std::string alias_;
    int level_ = 0;
    int difficulty_ = 0;
    int rank_ = 0;
    bool newEntry_ = false;
    std::optional<ns::plist::Date> timestamp_;
    std::string countryCode_;
    int gameMode_ = 1;
    int version_ = 1;
};
