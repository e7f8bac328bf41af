// The message server's paths on the local test server (plain HTTP), for the
// message, statistics and app-open tests and for a message served by hand
// (velmora-test-server --message FILE).
//
//   "/app_messages/message.php"   the message a test set (200, XML), or 204
//   "/app_messages/redirect.php"  200 (the action report; d and m logged)
//   "/app_messages/survey.php"    200 when "vr" is the SHA-1 hex of
//                                 "copper lanterns" "survey" d cc lc of the
//                                 decoded parameters, "(null)" for an
//                                 empty d (computed here with OpenSSL),
//                                 else 403
//   "/f0"                         the app-open report: the status a test set
//                                 (200 by default)
// Every request is in the server's log.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TestServer.h"

namespace velmora::test {

class MessageRoutes {
public:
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

    static std::string surveyCheck(std::string_view device, std::string_view crashes, std::string_view launches);

private:
    struct State {
        std::mutex mutex;
        int messageStatus = 204;
        std::string messageBody;
        int appOpenStatus = 200;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velmora::test
