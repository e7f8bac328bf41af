/*
 * Registers the score service's submit, top-list and rank paths on a TestServer and keeps their
 * shared state in one mutex-guarded State held by shared_ptr. That state holds the kept entries,
 * the refusal, delay and trickle controls, and the device last heard from each address. Every
 * handler lambda captures the shared_ptr, so the State stays alive as long as the server holds the
 * routes. A submit passes RequestCheck, then the MD5 check value from submitCheck, and is then
 * kept unless a refusal is pending or trickling is on. The list and rank routes read the kept
 * entries of one level, and every reply leaves through the delayed wrapper.
 */
#include "ScoreRoutes.h"

#include "RequestCheck.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include <libxml/parser.h>

namespace velmora::test {

namespace {

// Passed to lastSegment to take the device name from the request path; each matches its route
// below without the trailing '*'.
constexpr const char* kSubmitPrefix = "/Lumo/rest/scores/submit/";
constexpr const char* kRankPrefix = "/Lumo/rest/scores/rank/";
// Bounds for a score, shared with RequestCheck so both agree on the accepted range.
constexpr long long kIntMin = RequestCheck::kIntMin, kIntMax = RequestCheck::kIntMax;

}  // namespace

std::string ScoreRoutes::submitCheck(const std::string& device, const std::string& alias, const std::string& score,
                                     const std::string& level, const std::string& difficulty,
                                     const std::string& gameMode, const std::string& gameTime,
                                     const std::string& version) {
    // The fields are concatenated with no separators, in this order, as the decoded parameter
    // strings. A score sent as "07" therefore gives a different value from "7".
    return TestServer::md5Hex("wheat on the ridge" + std::string("submit") + device + alias + score + level +
                              difficulty + gameMode + gameTime + version);
}

namespace {

bool wellFormed(const std::string& xml) {
    // Only whether libxml2 returns a document matters. Network access and error output are off,
    // and the tree is freed at once.
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "scores.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlFreeDoc(doc);
    return doc != nullptr;
}

}  // namespace

// Works in UTC through gmtime_r, so the machine's time zone has no effect. Month names come from
// the table rather than the locale, and the day has no leading zero. Example: 1330956187 gives "5
// Mar 2012 14:03:07 +0000".
std::string ScoreRoutes::timestamp(std::int64_t unixSeconds) {
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d %s %04d %02d:%02d:%02d +0000", tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

ScoreRoutes::ScoreRoutes(TestServer& server) {
    // A copy of the shared_ptr, so the lambdas capture the State rather than this.
    auto state = state_;
    // Stamps the current delay and trickle settings on each reply. With trickling on, it appends
    // kTricklePadding blanks so the body takes long to end: at 0.01 s per byte the padding alone
    // takes about 41 seconds.
    auto delayed = [state](Response r) {
        std::lock_guard lock(state->mutex);
        r.delay = state->delay;
        if (state->trickle > 0) {
            r.trickle = state->trickle;
            r.body.append(kTricklePadding, ' ');
        }
        return r;
    };
    // Remembers the latest device seen from each peer address. The list route names no device and
    // uses this map to mark the requester's entries.
    auto heard = [state](const Request& r, const std::string& device) {
        std::lock_guard lock(state->mutex);
        state->deviceByAddress[r.peer] = device;
    };
    server.route("/Lumo/rest/scores/submit/*", [state, delayed, heard](const Request& r) {
        {
            std::lock_guard lock(state->mutex);
            // Counted before any check, so rejected and refused submits are counted too.
            ++state->submits;
        }
        RequestCheck check(
            r, RequestCheck::Scheme::Https,
            {"score", "level", "difficulty", "gameMode", "gameId", "version", "gameTime", "alias", "country", "hash"});
        const std::string device = check.lastSegment(kSubmitPrefix);
        const auto score = check.integer("score", kIntMin, kIntMax);
        const auto level = check.integer("level", 0, kIntMax);
        // The game has one difficulty, one mode and one version.
        check.equals("difficulty", "1");
        check.equals("gameMode", "1");
        check.equals("version", "1");
        check.equals("gameId", "4");
        check.equals("gameTime", "0");
        check.plainText("alias");
        check.lettersOrEmpty("country", 2, 2, /*upper*/ true);
        check.lowerHex("hash", 32);
        // A malformed request is refused before its device is recorded and before the hash is
        // compared.
        if (!check) return delayed(check.refusal());
        // Recorded before the hash check, so a 403 submit still updates the requester for later
        // list requests.
        heard(r, device);
        if (check.param("hash") != submitCheck(device, check.param("alias"), check.param("score"), check.param("level"),
                                               check.param("difficulty"), check.param("gameMode"),
                                               check.param("gameTime"), check.param("version")))
            return delayed(Response::text("check value mismatch\n", 403));
        bool refused = false;
        {
            std::lock_guard lock(state->mutex);
            // A pending refusal wins over keeping. It is used up by this submit, which is answered
            // with 500 and kept nowhere.
            if (state->refuse > 0) {
                --state->refuse;
                refused = true;
            } else if (state->trickle <= 0) {
                // A trickled submit is not kept: the client gives up on it
                // and sends it again.
                state->entries.push_back(Entry{device, check.param("alias"), *score, static_cast<int>(*level), 1, 1,
                                               check.param("country"), static_cast<std::int64_t>(std::time(nullptr))});
            }
        }
        return delayed(refused ? Response::text("refused", 500) : Response::text("OK"));
    });
    // The parameter that names a list (also a rank's): its level; the
    // game, its difficulty, mode and version are fixed.
    auto whichList = [](RequestCheck& check) {
        // Shared by the list and rank routes, so both accept the same fixed parameters.
        const auto level = check.integer("level", 0, kIntMax);
        check.equals("difficulty", "1");
        check.equals("gameMode", "1");
        check.equals("gameId", "4");
        check.equals("version", "1");
        return level;
    };
    auto list = [state, delayed, whichList](const Request& r, std::size_t count) {
        RequestCheck check(r, RequestCheck::Scheme::Https, {"level", "difficulty", "gameMode", "gameId", "version"});
        const auto level = whichList(check);
        if (!check) return delayed(check.refusal());
        std::vector<Entry> chosen;
        std::string requester;
        {
            std::lock_guard lock(state->mutex);
            // An address never heard from leaves requester empty, and then no entry is marked.
            if (auto it = state->deviceByAddress.find(r.peer); it != state->deviceByAddress.end())
                requester = it->second;
            for (const auto& e : state->entries)
                if (e.level == *level && e.difficulty == 1 && e.gameMode == 1) chosen.push_back(e);
        }
        // A stable sort keeps arrival order among equal scores. Kept 50 (first), 70 and 50 (later)
        // therefore list as 70, the first 50, the later 50.
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const Entry& a, const Entry& b) { return a.score > b.score; });
        // Cuts the list to 25 or 1 entries, as the route asks.
        if (chosen.size() > count) chosen.resize(count);
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scores>\n";
        for (const auto& e : chosen)
            xml += "  <score-data>\n    <alias>" + TestServer::xmlEscaped(e.alias) + "</alias>\n    <score>" +
                   std::to_string(e.score) + "</score>\n    <level>" + std::to_string(e.level) +
                   "</level>\n    <timestamp>" + timestamp(e.time) + "</timestamp>\n    <country>" +
                   TestServer::xmlEscaped(e.country) + "</country>\n" +
                   (!requester.empty() && e.device == requester ? "    <newEntry/>\n" : "") + "  </score-data>\n";
        xml += "</scores>\n";
        // Entries a test added itself are not checked as a submit is; a list
        // the client could not read is never served as if it were one.
        if (!wellFormed(xml)) return delayed(Response::text("the list would not be well-formed XML\n", 500));
        return delayed(Response::xml(xml));
    };
    server.route("/Lumo/rest/scores/top/25", [list](const Request& r) { return list(r, 25); });
    server.route("/Lumo/rest/scores/top/1", [list](const Request& r) { return list(r, 1); });
    server.route("/Lumo/rest/scores/rank/*", [state, delayed, heard, whichList](const Request& r) {
        // "score" sits apart from the required parameters; the code below treats its absence as a
        // request for the device's best rank.
        RequestCheck check(r, RequestCheck::Scheme::Https, {"level", "difficulty", "gameMode", "gameId", "version"},
                           {"score"});
        const std::string device = check.lastSegment(kRankPrefix);
        const auto score = check.integer("score", kIntMin, kIntMax);
        const auto level = whichList(check);
        if (!check) return delayed(check.refusal());
        heard(r, device);
        // Starts as the given score. Without one, it becomes the device's highest kept score on
        // that level, if there is any.
        std::optional<long long> of = score;
        int above = 0;
        {
            std::lock_guard lock(state->mutex);
            auto here = [&](const Entry& e) { return e.level == *level && e.difficulty == 1 && e.gameMode == 1; };
            if (!check.value("score"))  // the device's best rank: its best kept score
                for (const auto& e : state->entries)
                    if (here(e) && e.device == device && (!of || e.score > *of)) of = e.score;
            // Only strictly higher scores count, so ties share a place. With kept scores 90, 80
            // and 80, a score of 80 gives place 2.
            if (of)
                for (const auto& e : state->entries)
                    if (here(e) && e.score > *of) ++above;
        }
        // Reached only when no score was sent and the device has nothing kept on that level.
        if (!of) return delayed(Response::xml("<rank></rank>"));
        return delayed(Response::xml("<rank><place>" + std::to_string(above + 1) + "</place></rank>"));
    });
}

std::vector<ScoreRoutes::Entry> ScoreRoutes::entries() const {
    // Returns a copy taken under the lock, so callers can read it while handlers run.
    std::lock_guard lock(state_->mutex);
    return state_->entries;
}

void ScoreRoutes::add(Entry entry) {
    std::lock_guard lock(state_->mutex);
    // A time of 0 means now, so tests can give a fixed time or let the server stamp one.
    if (!entry.time) entry.time = static_cast<std::int64_t>(std::time(nullptr));
    state_->entries.push_back(std::move(entry));
}

void ScoreRoutes::refuseNextSubmits(int count) {
    std::lock_guard lock(state_->mutex);
    // Replaces any pending count rather than adding to it.
    state_->refuse = count;
}

void ScoreRoutes::setDelay(double seconds) {
    std::lock_guard lock(state_->mutex);
    state_->delay = seconds;
}

void ScoreRoutes::setTrickle(double secondsPerByte) {
    std::lock_guard lock(state_->mutex);
    // Read by each reply in delayed, so a change affects replies built afterwards.
    state_->trickle = secondsPerByte;
}

int ScoreRoutes::submitCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->submits;
}

}  // namespace velmora::test
