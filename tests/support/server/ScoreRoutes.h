// The score server's paths on the local test server, for the score service,
// queue and screen tests and for playing against by hand (velmora-test-server
// serves them too). They check requests as the real server does
// (RequestCheck.h: GET over HTTPS only, no body, no Authorization, strict
// percent-encoding, exactly the parameters below, numbers as "%d" writes
// them) and answer a bad request with 400.
//
//   "/Lumo/rest/scores/submit/<device>"  score (32-bit), level (0 and up),
//        difficulty, gameMode and version "1", gameId "4", gameTime "0",
//        alias (any text without control characters or non-characters,
//        may be empty),
//        country (two upper-case letters or empty) and hash (32 lower-case
//        hex digits). A "hash"
//        other than the MD5 hex of "wheat on the ridge" "submit" device alias
//        score level difficulty gameMode gameTime version (computed here
//        with OpenSSL) is 403. Otherwise the score is kept: 200 "OK".
//   "/Lumo/rest/scores/top/25", ".../top/1"  level, difficulty "1",
//        gameMode "1", gameId "4", version "1": the best entries of that
//        level, best first (ties: earlier first), as
//        <scores><score-data><alias/><score/><level/><timestamp/><country/>[<newEntry/>]</score-data></scores>
//        with "newEntry" on the requesting device's own entries (a list
//        that would not be well-formed, from entries a test added, is 500
//        instead). The list
//        request names no device: the requesting device is the one of the
//        latest submit or rank request from the same address.
//   "/Lumo/rest/scores/rank/<device>"  the list parameters and an optional
//        score: <rank><place>N</place></rank>, N = 1 + the kept scores above
//        that score on that level; without a score, the rank
//        of the device's best kept score there, and <rank></rank> (no place)
//        when the device has none.
// Controls: refuseNextSubmits(n) answers the next n well-formed submits with
// 500 without keeping them; setDelay(s) delays every score reply;
// setTrickle(s) sends every score reply's body one byte every s seconds,
// padded with kTricklePadding blanks (so it takes long to end; a whole one
// still reads).
#pragma once

#include <cstdint>
#include <map>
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
        std::map<std::string, std::string> deviceByAddress;  // the latest device heard from each address
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velmora::test
