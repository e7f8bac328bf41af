// The ad network's paths on the local test server (plain HTTP), for the
// advertising client's tests and for ads served by hand
// (velmora-test-server --ad FILE).
//
//   "/ad_source.php"   GET: the reply a test set (200, JSON; "" by default,
//                      the server's "no ad"), or 403 when "isu" is not the
//                      upper-case MD5 hex of the device identifier set with
//                      setDeviceIdentifier (computed here with OpenSSL);
//                      POST: a visit record, logged, 200
//   "/click/*"         the click report: the click reply a test set (200,
//                      JSON); until one is set, a "redirect_url" to this
//                      server's "/store/app"
//   "/static/iphone/browser/*.png", "/static/iphone/img/*.png", "/banner/*.png"
//                      PNG pictures: icons with a name of the house art
//                      below come from it, others are generated (16 x 16;
//                      banners the size in the name "NxM", else 320 x 48)
//   "/art/<name>.png"  the build's generated house-ad art (assets/ads): "tile",
//                      "banner" (320 x 48), the action icons ("url", "call",
//                      "video", ...), "flex_background", "flex_logo",
//                      "flex_page1".."flex_page3", the video ads' "video_*"; 404
//                      for other names
//   "/static/iphone/i18n/20101108/<lang>.strings"
//                      "en": an XML property list; others: 404
//   "/pixel/*"         200, empty (accounting and tracking pixels)
//   "/affiliate/*"     302 to the store path "/store/app" on the same server
//   "/store/*"         200, a page
// Every request is in the server's log; `status` forces a status on every
// path (0: normal answers).
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TestServer.h"

namespace velmora::test {

// "/video/*": the video ads' films (AdVideoRoutes.cpp).
void addVideoRoutes(TestServer& server);

class AdRoutes {
public:
    explicit AdRoutes(TestServer& server);
    void setAdReply(std::string json, int status = 200, double delay = 0);
    void setClickReply(std::string json, int status = 200, double delay = 0);
    // Delays of the pictures and pixels (a slow icon, a slow accounting post).
    void setImageDelay(double seconds);
    void setPixelDelay(double seconds);
    // "" : "isu" is not checked.
    void setDeviceIdentifier(std::string id);
    // A PNG picture, grey-blue, of the size.
    static std::string png(int width, int height);

private:
    struct State {
        std::mutex mutex;
        std::string adReply;
        int adStatus = 200;
        double adDelay = 0;
        std::optional<std::string> clickReply;
        int clickStatus = 200;
        double clickDelay = 0;
        double imageDelay = 0;
        double pixelDelay = 0;
        std::string deviceIdentifier;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velmora::test
