#include "ScoreRoutes.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace velmora::test {

namespace {

std::optional<long long> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end) return std::nullopt;
    return v;
}

std::string lastSegment(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

std::string ScoreRoutes::submitCheck(const std::string& device, const std::string& alias, const std::string& score,
                                     const std::string& level, const std::string& difficulty,
                                     const std::string& gameMode, const std::string& gameTime,
                                     const std::string& version) {
    return TestServer::md5Hex("wheat on the ridge" + std::string("submit") + device + alias + score + level +
                              difficulty + gameMode + gameTime + version);
}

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
    auto state = state_;
    auto delayed = [state](Response r) {
        std::lock_guard lock(state->mutex);
        r.delay = state->delay;
        if (state->trickle > 0) {
            r.trickle = state->trickle;
            r.body.append(kTricklePadding, ' ');
        }
        return r;
    };
    server.route("/Lumo/rest/scores/submit/*", [state, delayed](const Request& r) {
        {
            std::lock_guard lock(state->mutex);
            ++state->submits;
        }
        const std::string device = lastSegment(r.path);
        for (const char* key : {"score", "level", "difficulty", "gameMode", "gameId", "version", "gameTime", "hash"})
            if (r.param(key).empty()) return delayed(Response::text(std::string("missing ") + key, 400));
        for (const char* key : {"alias", "country"})
            if (!r.find(key)) return delayed(Response::text(std::string("missing ") + key, 400));
        auto score = number(r.param("score"));
        auto level = number(r.param("level"));
        auto difficulty = number(r.param("difficulty"));
        auto mode = number(r.param("gameMode"));
        if (device.empty() || !score || !level || !difficulty || !mode || r.param("gameId") != "4")
            return delayed(Response::text("bad value", 400));
        if (r.param("hash") != submitCheck(device, r.param("alias"), r.param("score"), r.param("level"),
                                           r.param("difficulty"), r.param("gameMode"), r.param("gameTime"),
                                           r.param("version")))
            return delayed(Response::text("check value mismatch", 403));
        bool refused = false;
        {
            std::lock_guard lock(state->mutex);
            if (state->refuse > 0) {
                --state->refuse;
                refused = true;
            } else if (state->trickle <= 0) {
                // A trickled submit is not kept: the client gives up on it
                // and sends it again.
                state->entries.push_back(Entry{device, r.param("alias"), *score, static_cast<int>(*level),
                                               static_cast<int>(*difficulty), static_cast<int>(*mode),
                                               r.param("country"), static_cast<std::int64_t>(std::time(nullptr))});
            }
        }
        return delayed(refused ? Response::text("refused", 500) : Response::text("OK"));
    });
    auto list = [state, delayed](const Request& r, std::size_t count) {
        auto level = number(r.param("level")), difficulty = number(r.param("difficulty")),
             mode = number(r.param("gameMode"));
        if (!level || !difficulty || !mode || r.param("gameId") != "4")
            return delayed(Response::text("bad value", 400));
        std::vector<Entry> chosen;
        {
            std::lock_guard lock(state->mutex);
            for (const auto& e : state->entries)
                if (e.level == *level && e.difficulty == *difficulty && e.gameMode == *mode) chosen.push_back(e);
        }
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const Entry& a, const Entry& b) { return a.score > b.score; });
        if (chosen.size() > count) chosen.resize(count);
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scores>\n";
        for (const auto& e : chosen)
            xml += "  <score-data>\n    <alias>" + TestServer::xmlEscaped(e.alias) + "</alias>\n    <score>" +
                   std::to_string(e.score) + "</score>\n    <level>" + std::to_string(e.level) +
                   "</level>\n    <timestamp>" + timestamp(e.time) + "</timestamp>\n    <country>" +
                   TestServer::xmlEscaped(e.country) + "</country>\n  </score-data>\n";
        xml += "</scores>\n";
        return delayed(Response::xml(xml));
    };
    server.route("/Lumo/rest/scores/top/25", [list](const Request& r) { return list(r, 25); });
    server.route("/Lumo/rest/scores/top/1", [list](const Request& r) { return list(r, 1); });
    server.route("/Lumo/rest/scores/rank/*", [state, delayed](const Request& r) {
        auto score = number(r.param("score")), level = number(r.param("level")),
             difficulty = number(r.param("difficulty")), mode = number(r.param("gameMode"));
        if (!level || !difficulty || !mode) return delayed(Response::text("bad value", 400));
        int above = 0;
        {
            std::lock_guard lock(state->mutex);
            for (const auto& e : state->entries)
                if (e.level == *level && e.difficulty == *difficulty && e.gameMode == *mode &&
                    (!score || e.score > *score))
                    ++above;
        }
        if (!score) above = 0;  // the best rank of the device: not tracked here
        return delayed(Response::xml("<rank><place>" + std::to_string(above + 1) + "</place></rank>"));
    });
}

std::vector<ScoreRoutes::Entry> ScoreRoutes::entries() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries;
}

void ScoreRoutes::add(Entry entry) {
    std::lock_guard lock(state_->mutex);
    if (!entry.time) entry.time = static_cast<std::int64_t>(std::time(nullptr));
    state_->entries.push_back(std::move(entry));
}

void ScoreRoutes::refuseNextSubmits(int count) {
    std::lock_guard lock(state_->mutex);
    state_->refuse = count;
}

void ScoreRoutes::setDelay(double seconds) {
    std::lock_guard lock(state_->mutex);
    state_->delay = seconds;
}

void ScoreRoutes::setTrickle(double secondsPerByte) {
    std::lock_guard lock(state_->mutex);
    state_->trickle = secondsPerByte;
}

int ScoreRoutes::submitCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->submits;
}

}  // namespace velmora::test
