/*
 * Registers the ad network's HTTP paths and lets tests change their answers while the server runs.
 * Every adjustable answer lives in one State behind a mutex, so setters on the test thread and
 * handlers on the server take the same lock. Picture paths either read a house-art PNG from the
 * Resources folder or fall back to one that png() builds in memory with zlib.
 */
#include "AdRoutes.h"

#include "AdPageRoutes.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace velmora::test {

namespace {

// Writes v big-endian, most significant byte first, as PNG requires: 13 becomes 00 00 00 0D.
void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// A PNG chunk is its length, the four-byte type, the data, then a CRC-32 over the type and data
// only; exactly four characters of type are copied.
void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

Response picture(const std::string& path) {
    int w = 16, h = 16;
    // Only banner paths carry a size. "/banner/300x250.png" gives 300 by 250; a name that doesn't
    // match keeps 320 by 48; "/banner/300.png" changes only the width. The clamp keeps each side
    // within 1 to 2048.
    if (path.rfind("/banner/", 0) == 0) {
        w = 320;
        h = 48;
        std::sscanf(path.c_str(), "/banner/%dx%d", &w, &h);
        w = std::clamp(w, 1, 2048);
        h = std::clamp(h, 1, 2048);
    }
    Response r = Response::text(AdRoutes::png(w, h));
    r.headers = {{"Content-Type", "image/png"}};
    return r;
}

const char* kStrings = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Ads by AdWisp</key><string>Ads by AdWisp</string>
  <key>Call %@?</key><string>Call %@?</string>
  <key>Cancel</key><string>Cancel</string>
  <key>Call</key><string>Call</string>
</dict>
</plist>
)";

// The build's generated house-ad art ("ads/<name>.png" in the Resources
// folder); a plain file name only, so no request reads outside that folder.
Response art(const std::string& path) {
    std::string name = path.substr(std::string("/art/").size());
    // The name must be 1 to 64 letters, digits, '_', '-' or '.', contain no "..", and end in
    // ".png". Any other name, or a file that fails to open, gets a 404.
    bool plain = !name.empty() && name.size() <= 64 && name.find("..") == std::string::npos &&
                 std::all_of(name.begin(), name.end(), [](unsigned char c) {
                     return std::isalnum(c) || c == '_' || c == '-' || c == '.';
                 });
    if (!plain || name.size() < 4 || name.substr(name.size() - 4) != ".png") return Response::withStatus(404);
    std::ifstream in(std::string(VELMORA_RESOURCES_DIR) + "/ads/" + name, std::ios::binary);
    if (!in) return Response::withStatus(404);
    std::ostringstream body;
    body << in.rdbuf();
    return Response::text(body.str(), 200, "image/png");
}

}  // namespace

std::string AdRoutes::png(int width, int height) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            // Red ramps from 0x40 towards 0xC0 across the width, blue from 0xA0 towards 0xE0 down
            // the height, and green stays at 0x60. At width 16, the last column's red is 0x40 +
            // 15*128/16 = 0xB8.
            raw.push_back(static_cast<char>(0x40 + (x * 0x80) / std::max(1, width)));
            raw.push_back(static_cast<char>(0x60));
            raw.push_back(static_cast<char>(0xa0 + (y * 0x40) / std::max(1, height)));
        }
    }
    // compress() writes the zlib stream that IDAT holds into a buffer sized by compressBound and
    // sets size to the bytes used, hence the resize.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(size);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return out;
}

AdRoutes::AdRoutes(TestServer& server) {
    addVideoRoutes(server);
    // Each handler keeps its own copy of the shared_ptr, so the State lives as long as any
    // registered handler does.
    auto state = state_;
    server.route("/ad_source.php", [state](const Request& r) {
        std::lock_guard lock(state->mutex);
        // POSTs are answered with an empty 200 before the isu check and never see the test's
        // reply.
        if (r.method == "POST") return Response::text("");
        // With an identifier set, "isu" must equal its upper-case MD5 hex; any other value gets
        // 403 "isu mismatch".
        if (!state->deviceIdentifier.empty()) {
            std::string want = TestServer::md5Hex(state->deviceIdentifier);
            std::transform(want.begin(), want.end(), want.begin(), [](unsigned char c) { return std::toupper(c); });
            if (r.param("isu") != want) return Response::text("isu mismatch", 403);
        }
        Response reply = Response::text(state->adReply, state->adStatus, "application/json");
        reply.delay = state->adDelay;
        return reply;
    });
    server.route("/click/*", [state](const Request& r) {
        std::lock_guard lock(state->mutex);
        // Until setClickReply is called, the optional is empty and the body redirects to
        // "/store/app" on the host the request named.
        std::string body =
            state->clickReply.value_or(R"({"redirect_url":"http://)" + r.header("host") + R"(/store/app"})");
        Response reply = Response::text(body, state->clickStatus, "application/json");
        reply.delay = state->clickDelay;
        return reply;
    });
    for (const char* prefix : {"/static/iphone/browser/*", "/static/iphone/img/*", "/banner/*"}) {
        server.route(prefix, [state](const Request& r) {
            // The delay is copied under the lock, which is released before any file read or PNG
            // generation.
            double delay;
            {
                std::lock_guard lock(state->mutex);
                delay = state->imageDelay;
            }
            if (r.path.size() < 4 || r.path.substr(r.path.size() - 4) != ".png") return Response::withStatus(404);
            // Icons the house art has (action icons, browser buttons, the
            // tile) come from it; any other name is generated.
            Response reply = Response::withStatus(404);
            // Non-banner names first try the house art under their last path segment, so
            // "/static/iphone/img/call.png" looks up "call.png". Banners skip the art and keep the
            // 404, which sends them to picture().
            if (r.path.rfind("/banner/", 0) != 0) reply = art("/art/" + r.path.substr(r.path.rfind('/') + 1));
            if (reply.status != 200) reply = picture(r.path);
            reply.delay = delay;
            return reply;
        });
    }
    server.route("/art/*", [state](const Request& r) {
        Response reply = art(r.path);
        std::lock_guard lock(state->mutex);
        reply.delay = state->imageDelay;
        return reply;
    });
    server.route("/static/iphone/i18n/20101108/*", [](const Request& r) {
        if (r.path == "/static/iphone/i18n/20101108/en.strings") return Response::xml(kStrings);
        return Response::text("no such language", 404);
    });
    server.route("/pixel/*", [state](const Request&) {
        std::lock_guard lock(state->mutex);
        Response reply = Response::text("");
        reply.delay = state->pixelDelay;
        return reply;
    });
    server.route("/affiliate/*",
                 [](const Request& r) { return Response::redirect("http://" + r.header("host") + "/store/app"); });
    server.route("/store/*",
                 [](const Request&) { return Response::text("<html><body>Store</body></html>", 200, "text/html"); });
    addAdPageRoutes(server);
}

void AdRoutes::setAdReply(std::string json, int status, double delay) {
    std::lock_guard lock(state_->mutex);
    state_->adReply = std::move(json);
    state_->adStatus = status;
    state_->adDelay = delay;
}

void AdRoutes::setClickReply(std::string json, int status, double delay) {
    std::lock_guard lock(state_->mutex);
    // Assigning engages the optional, so the default store redirect stops even if json is empty.
    state_->clickReply = std::move(json);
    state_->clickStatus = status;
    state_->clickDelay = delay;
}

void AdRoutes::setImageDelay(double seconds) {
    std::lock_guard lock(state_->mutex);
    state_->imageDelay = seconds;
}

void AdRoutes::setPixelDelay(double seconds) {
    std::lock_guard lock(state_->mutex);
    state_->pixelDelay = seconds;
}

void AdRoutes::setDeviceIdentifier(std::string id) {
    std::lock_guard lock(state_->mutex);
    state_->deviceIdentifier = std::move(id);
}

}  // namespace velmora::test
