// The message server's paths on the local test server, for the message,
// statistics and app-open tests and for a message served by hand
// (velmora-test-server --message FILE). They check requests as the real
// servers do (RequestCheck.h: GET over plain HTTP only, no body, no
// Authorization, strict percent-encoding, exactly the parameters named,
// numbers as "%d" writes them) and answer a bad request with 400.
//
//   "/app_messages/message.php"   d and g (not empty), a (the game's own
//                                 name, kAppName), v, t ("0" or "1"): the
//                                 message a test set (200, XML), or 204
//   "/app_messages/redirect.php"  d (not empty) and m, the id of a message
//                                 served before ("" for one without an id):
//                                 200 (the action report)
//   "/app_messages/survey.php"    d (may be absent), v, a (kAppName), cc
//                                 and lc (numbers, cc at most lc - 1, or
//                                 0), la (2 or 3 lower-case
//                                 letters or empty), co (2 upper-case or
//                                 empty), os ("name version"), dt and vr (40
//                                 lower-case hex digits): 200 when "vr" is
//                                 the SHA-1 hex of "copper lanterns" "survey"
//                                 d cc lc, with "(null)" for an empty or absent d
//                                 (computed here with OpenSSL), else 403
//   "/f0"                         the app-open report: isu (not empty) and
//                                 one of site_id (the game's, kSiteId) and
//                                 app_id (not empty): the status a test
//                                 set (200 by default)
// Every request is in the server's log.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "TestServer.h"

namespace velmora::test {

class MessageRoutes {
public:
    // The names the game reports under.
    static constexpr const char* kAppName = "Velmora";
    static constexpr const char* kSiteId = "a15f07c3d29e841";

    // Installs the paths on `server`. `note` (optional, called on the
    // server's threads) hears what the statistics check decided.
    explicit MessageRoutes(TestServer& server, std::function<void(const std::string&)> note = {});

    // The message.php reply: this XML with status 200; nullopt: 204.
    void setMessage(std::optional<std::string> xml);
    // The message.php reply: a bare status with this body.
    void setMessageReply(int status, std::string body);
    void setAppOpenStatus(int status);

    // A message element with the fields given (empty ones left out).
    struct Fields {
        std::string id = "m1";
        std::string actionType = "0";
        std::string action;
        std::string cancelLabel;
        std::string confirmLabel;
        std::string title;
        std::string text = "Hello from the tower";
        std::string forceAction;
    };
    static std::string messageXML(const Fields& fields);

    // The check value the server expects ("(null)" stands for an empty device).
    static std::string surveyCheck(std::string_view device, std::string_view crashes, std::string_view launches);

private:
    struct State {
        std::mutex mutex;
        int messageStatus = 204;
        std::string messageBody;
        int appOpenStatus = 200;
        std::set<std::string> offered;  // ids of the messages served so far
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velmora::test
