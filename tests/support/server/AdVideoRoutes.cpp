// The video ads' films on the local ad server:
//   "/video/bars.webm", "/video/bars.ogv", "/video/bars-truncated.webm"
//                      the build's generated clips (3 s of colour bars with
//                      a tone; the last one cut short), with byte ranges
//                      ("Range: bytes=A-B", "A-", "-N": 206 with
//                      Content-Range; one outside the film: 416), as a web
//                      server serves a file a player seeks in
//   "/video/live.webm" the same film as a live stream sends it: chunked,
//                      no length, "Accept-Ranges: none"
//   "/video/broken.webm"  bytes that are no film at all
//   other names        404
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

#include "AdRoutes.h"

namespace velmora::test {

namespace {

std::optional<std::size_t> number(std::string_view text) {
    std::size_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

// The first and last byte of a single "bytes=" range in a body of `size`
// bytes; nullopt when the range is malformed or outside the body.
std::optional<std::pair<std::size_t, std::size_t>> byteRange(const std::string& header, std::size_t size) {
    const std::string prefix = "bytes=";
    if (header.rfind(prefix, 0) != 0 || size == 0) return std::nullopt;
    const std::string_view wanted = std::string_view(header).substr(prefix.size());
    const auto dash = wanted.find('-');
    if (dash == std::string_view::npos || wanted.find(',') != std::string_view::npos) return std::nullopt;
    const std::string_view first = wanted.substr(0, dash), last = wanted.substr(dash + 1);
    if (first.empty()) {  // the last N bytes
        auto n = number(last);
        if (!n || *n == 0) return std::nullopt;
        return std::make_pair(size - std::min(*n, size), size - 1);
    }
    auto from = number(first);
    if (!from || *from >= size) return std::nullopt;
    if (last.empty()) return std::make_pair(*from, size - 1);
    auto to = number(last);
    if (!to || *to < *from) return std::nullopt;
    return std::make_pair(*from, std::min(*to, size - 1));
}

}  // namespace

void addVideoRoutes(TestServer& server) {
    server.route("/video/*", [](const Request& r) {
        const std::string name = r.path.substr(std::string("/video/").size());
        if (name == "broken.webm") return Response::text(std::string(4096, 'x'), 200, "video/webm");
        const bool live = name == "live.webm";
        if (name != "bars.webm" && name != "bars.ogv" && name != "bars-truncated.webm" && !live)
            return Response::withStatus(404);
        std::ifstream in(std::string(VELMORA_RESOURCES_DIR) + "/" + (live ? std::string("bars.webm") : name),
                         std::ios::binary);
        if (!in) return Response::withStatus(404);
        std::ostringstream body;
        body << in.rdbuf();
        const std::string film = body.str();
        Response out = Response::text(film, 200, name.ends_with(".ogv") ? "video/ogg" : "video/webm");
        if (live) {
            out.chunked = true;
            out.headers.emplace_back("Accept-Ranges", "none");
            return out;
        }
        out.headers.emplace_back("Accept-Ranges", "bytes");
        const std::string range = r.header("range");
        if (range.empty()) return out;
        const auto part = byteRange(range, film.size());
        if (!part) {
            Response refused = Response::withStatus(416);
            refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(film.size()));
            return refused;
        }
        out.status = 206;
        out.body = film.substr(part->first, part->second - part->first + 1);
        out.headers.emplace_back("Content-Range", "bytes " + std::to_string(part->first) + "-" +
                                                      std::to_string(part->second) + "/" + std::to_string(film.size()));
        return out;
    });
}

}  // namespace velmora::test
