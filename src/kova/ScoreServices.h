// The score server's clients: GetScoresService (the top list of a level),
// RankingService (the rank a score would have) and PostScoreService (submits
// one Score with its check value), plus ScoreParser, which reads one
// "score-data" element of a list reply into a Score.
//
// All three are KOVAServices over HTTPS to KOVAServers::Server::Score with
// certificate checks on (the authority installed at start-up must vouch for
// the server). Replies are read on the network thread; the client hears on
// the main thread. Clients are not retained: clear them before letting go.
//
//   list:   GET /Lumo/rest/scores/top/25?level=&difficulty=&gameMode=1&gameId=4&version=1
//           <scores><score-data><alias/><score/><level/><timestamp/><country/>[<newEntry/>]</score-data>...</scores>
//   rank:   GET /Lumo/rest/scores/rank/<device>?score=&level=&difficulty=&gameMode=1&gameId=4&version=1
//           ...<place>17</place>...
//   submit: GET /Lumo/rest/scores/submit/<device>?score=&level=&difficulty=&gameMode=&gameId=4
//               &version=&gameTime=0&alias=&country=&hash=   (any status below 300 accepts)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kova/KOVABaseParser.h"
#include "kova/KOVARequestFactory.h"
#include "kova/KOVAService.h"
#include "kova/Score.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Ref.h"

// The game's identifier on the score server.
inline constexpr int GAME_ID = 4;

using ScoreList = std::vector<ns::Ref<Score>>;

class GetScoresClient {
public:
    virtual ~GetScoresClient() = default;
    // The list in the reply's order (empty for a reply without entries).
    virtual void gotScores(const ScoreList& scores) = 0;
    virtual void scoresFailed(ns::Error* error) = 0;
};

class RankingClient {
public:
    virtual ~RankingClient() = default;
    virtual void gotRank(int rank) = 0;
    // error is null for a reply without a rank.
    virtual void rankingFailed(ns::Error* error) = 0;
};

class PostScoreClient {
public:
    virtual ~PostScoreClient() = default;
    virtual void scorePosted(Score* score) = 0;
    virtual void postFailed(ns::Error* error) = 0;
};

// Reads one "score-data" element into a fresh Score (rank 0, newEntry NO).
class ScoreParser : public KOVABaseParser {
public:
    static constexpr const char* kScoreElementName = "score-data";
    // The longest texts a list entry keeps, in bytes: what a score row can
    // show. Longer ones are cut on a character boundary.
    static constexpr std::size_t kMaxAliasBytes = 256;
    static constexpr std::size_t kMaxCountryBytes = 16;

    Score* score() const { return score_.get(); }
    ns::plist::Value result() const override;

    void createHandlerDictionary() override;
    bool isTopElement(const std::string& elementName) const override { return elementName == kScoreElementName; }
    void parserDidStartElement(ns::XMLParser* parser, const std::string& elementName, const std::string& namespaceURI,
                               const std::string& qualifiedName,
                               const std::map<std::string, std::string>& attributes) override;

    void handleAlias();
    void handleScore();
    void handleLevel();
    void handleTimestamp();
    void handleCountry();
    void handleNewEntry();

    // "d MMM yyyy HH:mm:ss ZZ" with English month abbreviations and a
    // numeric offset ("5 Mar 2012 14:03:07 -0500"), whatever the user's
    // locale; nullopt for anything else (or an impossible date).
    static std::optional<ns::plist::Date> parseTimestamp(std::string_view text);
    // The leading integer of a text (blanks and a sign allowed; 0 without
    // digits; saturated to the type).
    static std::int64_t integerValue(std::string_view text);

    // A whole list reply: the Scores in order; an empty list when the body
    // holds no element. A malformed body gives what was read before the error.
    static ScoreList parseList(std::span<const std::uint8_t> body);

private:
    ns::Ref<Score> score_;
};

// The base of the three: the factory for the score server, HTTPS, certificates checked.
class ScoreService : public KOVAService {
public:
    bool init() override;
    KOVARequestFactory* requestFactory() const { return factory_.get(); }

protected:
    ns::Ref<KOVARequestFactory> factory_;
};

class GetScoresService : public ScoreService {
public:
    GetScoresClient* client() const { return client_; }
    void setClient(GetScoresClient* client) { client_ = client; }

    // Cancels a request in progress, then asks for the list.
    void getTop25ScoresForLevel(int level, int difficulty);
    void getTopScoreForLevel(int level, int difficulty);
    static KOVAParameters parametersForLevel(int level, int difficulty);

    ns::plist::Value processResponse(ns::HTTPURLResponse* response, const std::vector<std::uint8_t>& data) override;
    void didFinishLoadingWithResult(const ns::plist::Value& result) override;
    void didFailWithError(ns::Error* error) override;

private:
    GetScoresClient* client_ = nullptr;  // not retained
};

class RankingService : public ScoreService {
public:
    RankingClient* client() const { return client_; }
    void setClient(RankingClient* client) { client_ = client; }

    void getRankForScore(std::int64_t score, int level, int difficulty);
    void getBestRankForLevel(int level, int difficulty);

    // The text after the first "<place>" up to the first "</place>" that
    // follows it, read as an integer (an empty place is 0); nullopt without
    // both tags in that order.
    static std::optional<int> parseRank(std::span<const std::uint8_t> body);

    ns::plist::Value processResponse(ns::HTTPURLResponse* response, const std::vector<std::uint8_t>& data) override;
    void didFinishLoadingWithResult(const ns::plist::Value& result) override;
    void didFailWithError(ns::Error* error) override;

private:
    RankingClient* client_ = nullptr;  // not retained
};

class PostScoreService : public ScoreService {
public:
    static constexpr const char* kSalt = "wheat on the ridge";

    PostScoreClient* client() const { return client_; }
    void setClient(PostScoreClient* client) { client_ = client; }
    Score* score() const { return score_.get(); }

    // Keeps the score and submits it. Does not cancel a request in progress
    // (the caller checks isActive first; executeWithRequest throws then).
    void postScore(Score* score);
    void postScore(std::int64_t score, int level, int difficulty, const std::string& alias);

    // The submit parameters of a score without "hash" (a missing alias or
    // country is sent empty), then calculateHash adds it.
    static KOVAParameters submitParameters(const Score* score);
    // MD5 (lower-case hex) of salt + "submit" + device + alias + score +
    // level + difficulty + gameMode + gameTime + version; stored as "hash".
    static void calculateHash(KOVAParameters& parameters, const std::string& deviceIdentifier);

    ns::plist::Value processResponse(ns::HTTPURLResponse* response, const std::vector<std::uint8_t>& data) override;
    void didFinishLoadingWithResult(const ns::plist::Value& result) override;
    void didFailWithError(ns::Error* error) override;

private:
    PostScoreClient* client_ = nullptr;  // not retained
    ns::Ref<Score> score_;
};
