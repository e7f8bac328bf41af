#include "MessageRoutes.h"

namespace velmora::test {

namespace {

std::string element(const char* name, const std::string& value) {
    if (value.empty()) return {};
    return std::string("  <") + name + ">" + TestServer::xmlEscaped(value) + "</" + name + ">\n";
}

}  // namespace

MessageRoutes::MessageRoutes(TestServer& server, std::function<void(const std::string&)> note) {
    auto state = state_;
    server.route("/app_messages/message.php", [state](const Request&) {
        std::lock_guard lock(state->mutex);
        if (state->messageStatus == 200) return Response::xml(state->messageBody);
        Response r = Response::text(state->messageBody, state->messageStatus);
        return r;
    });
    server.route("/app_messages/redirect.php", [](const Request&) {
        return Response::text("<html><body>Thank you</body></html>", 200, "text/html");
    });
    server.route("/app_messages/survey.php", [note](const Request& r) {
        const bool good = r.param("vr") == surveyCheck(r.param("d"), r.param("cc"), r.param("lc"));
        if (note)
            note(std::string("statistics report ") + (good ? "accepted" : "refused (check value mismatch)") +
                 ": launches " + r.param("lc") + ", crashes " + r.param("cc") + ", os \"" + r.param("os") + "\"");
        return good ? Response::text("OK") : Response::text("check value mismatch", 403);
    });
    server.route("/f0", [state](const Request&) {
        std::lock_guard lock(state->mutex);
        return Response::text("", state->appOpenStatus);
    });
}

void MessageRoutes::setMessage(std::optional<std::string> xml) {
    std::lock_guard lock(state_->mutex);
    state_->messageStatus = xml ? 200 : 204;
    state_->messageBody = xml.value_or("");
}

void MessageRoutes::setMessageReply(int status, std::string body) {
    std::lock_guard lock(state_->mutex);
    state_->messageStatus = status;
    state_->messageBody = std::move(body);
}

void MessageRoutes::setAppOpenStatus(int status) {
    std::lock_guard lock(state_->mutex);
    state_->appOpenStatus = status;
}

std::string MessageRoutes::messageXML(const Fields& f) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<message>\n" + element("id", f.id) +
           element("action_type", f.actionType) + element("action", f.action) + element("cancel_label", f.cancelLabel) +
           element("confirm_label", f.confirmLabel) + element("message_title", f.title) +
           element("message_text", f.text) + element("force_action", f.forceAction) + "</message>\n";
}

std::string MessageRoutes::surveyCheck(std::string_view device, std::string_view crashes, std::string_view launches) {
    // An empty "d": a device without an identifier, whose check value holds "(null)".
    return TestServer::sha1Hex(std::string("copper lanterns") + "survey" +
                               (device.empty() ? std::string("(null)") : std::string(device)) + std::string(crashes) +
                               std::string(launches));
}

}  // namespace velmora::test
