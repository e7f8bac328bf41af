// The score server's paths on the local test server (served on both ports;
// the game uses HTTPS), for the score service, queue and screen tests and
// for playing against by hand (velmora-test-server serves them too).
//
//   "/Lumo/rest/scores/submit/<device>"  checks every parameter (decoded, any
//        order): a missing or empty value of score, level, difficulty,
//        gameMode, gameId, version, gameTime or hash, or a missing alias or
//        country, is 400; a "hash" other than the MD5 hex of
//        "wheat on the ridge" "submit" device alias score level difficulty
//        gameMode gameTime version (computed here with OpenSSL) is 403.
//        Otherwise the score is kept and the answer is 200 "OK".
//   "/Lumo/rest/scores/top/25", ".../top/1"  the best entries of level,
//        difficulty and gameMode, best first (ties: earlier first), as
//        <scores><score-data><alias/><score/><level/><timestamp/><country/></score-data></scores>
//        ("newEntry" is never sent: the server does not know the device)
//   "/Lumo/rest/scores/rank/<device>"  <rank><place>N</place></rank>, N = 1 +
//        the number of kept scores above "score" of that level, difficulty
//        and gameMode
// Controls: refuseNextSubmits(n) answers the next n submits with 500 without
// keeping them; setDelay(s) delays every score reply; setTrickle(s) sends
// every score reply's body one byte every s seconds, padded with
// kTricklePadding blanks (so it takes long to end; a whole one still reads).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestServer.h"

namespace velmora::test {

class ScoreRoutes {
public:
    struct Entry {
        std::string device;
        std::string alias;
        long long score = 0;
        int level = 0;
        int difficulty = 1;
        int gameMode = 1;
        std::string country;
        std::int64_t time = 0;  // Unix seconds
    };

    explicit ScoreRoutes(TestServer& server);

    // The scores kept so far, in arrival order.
    std::vector<Entry> entries() const;
    // Adds a score as if it had been submitted.
    void add(Entry entry);
    void refuseNextSubmits(int count);
    void setDelay(double seconds);
    // 0 ends the trickling (for the replies that start afterwards).
    void setTrickle(double secondsPerByte);
    static constexpr std::size_t kTricklePadding = 4096;
    // Submits seen (accepted, refused or rejected).
    int submitCount() const;

    static std::string submitCheck(const std::string& device, const std::string& alias, const std::string& score,
                                   const std::string& level, const std::string& difficulty, const std::string& gameMode,
                                   const std::string& gameTime, const std::string& version);
    // "5 Mar 2012 14:03:07 +0000" of Unix seconds.
    static std::string timestamp(std::int64_t unixSeconds);

private:
    struct State {
        mutable std::mutex mutex;
        std::vector<Entry> entries;
        int refuse = 0;
        double delay = 0;
        double trickle = 0;
        int submits = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velmora::test
