/*
 * Installs four GET routes on a TestServer and answers them from one mutex-guarded State, which
 * the route lambdas and the setters share through a shared_ptr. Each route first runs a
 * RequestCheck and returns its 400 refusal on any problem. The message route serves whatever
 * setMessage or setMessageReply last stored, and on a 200 reply it records the message's id in the
 * offered set. The redirect route accepts only an id from that set, so a message must be served
 * before its action is reported.
 */
#include "MessageRoutes.h"

#include <algorithm>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "RequestCheck.h"

namespace velmora::test {

namespace {

// An empty value yields an empty string, so messageXML leaves that element out.
std::string element(const char* name, const std::string& value) {
    if (value.empty()) return {};
    return std::string("  <") + name + ">" + TestServer::xmlEscaped(value) + "</" + name + ">\n";
}

// The id a client reads from a message reply: the text of the "message"
// element's (last) "id", trimmed; "" for a message without one (its action report
// names no message). Nullopt when the reply holds no message a client
// could take.
std::optional<std::string> messageId(const std::string& xml) {
    // Network access and libxml2's error output are off; malformed XML gives a null doc and so
    // nullopt.
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "message.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return std::nullopt;
    std::optional<std::string> id;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root && xmlStrEqual(root->name, BAD_CAST "message")) {
        // A message root with no id child keeps this empty id, which redirect.php then accepts as
        // m="".
        id = "";
        for (xmlNodePtr n = root->children; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE || !xmlStrEqual(n->name, BAD_CAST "id")) continue;
            xmlChar* content = xmlNodeGetContent(n);
            std::string text = content ? reinterpret_cast<const char*>(content) : "";
            xmlFree(content);
            const char* blanks = " \t\n\r\v\f";
            const auto first = text.find_first_not_of(blanks);
            // Each id child overwrites the last, so the final one wins; " m1 " with a trailing
            // newline trims to "m1".
            id = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(blanks) - first + 1);
        }
    }
    xmlFreeDoc(doc);
    return id;
}

}  // namespace

MessageRoutes::MessageRoutes(TestServer& server, std::function<void(const std::string&)> note) {
    // Each lambda holds its own shared_ptr copy, so the State lives as long as the server keeps
    // the routes.
    auto state = state_;
    using Scheme = RequestCheck::Scheme;
    server.route("/app_messages/message.php", [state](const Request& r) {
        RequestCheck check(r, Scheme::Http, {"d", "a", "g", "v", "t"});
        check.nonEmpty("d");
        check.equals("a", kAppName);
        check.nonEmpty("g");
        check.oneOf("t", {"0", "1"});
        if (!check) return check.refusal();
        std::lock_guard lock(state->mutex);
        // Only a 200 reply is parsed for an id, including one set through setMessageReply; 204 or
        // an error status is sent as bare text and offers nothing.
        if (state->messageStatus == 200) {
            if (auto id = messageId(state->messageBody)) state->offered.insert(*id);
            return Response::xml(state->messageBody);
        }
        return Response::text(state->messageBody, state->messageStatus);
    });
    server.route("/app_messages/redirect.php", [state](const Request& r) {
        RequestCheck check(r, Scheme::Http, {"d", "m"});
        check.nonEmpty("d");
        // The offered set is read only when the earlier checks passed; a missing m has already
        // failed as a required key.
        if (check) {
            std::lock_guard lock(state->mutex);
            if (!state->offered.contains(check.param("m")))
                check.fail("no message \"" + check.param("m") + "\" was offered");
        }
        if (!check) return check.refusal();
        return Response::text("<html><body>Thank you</body></html>", 200, "text/html");
    });
    server.route("/app_messages/survey.php", [note](const Request& r) {
        // A device without an identifier sends "d" empty or not at all.
        RequestCheck check(r, Scheme::Http, {"v", "a", "cc", "lc", "la", "co", "os", "dt", "vr"}, {"d"});
        check.equals("a", kAppName);
        // Non-canonical or out-of-range numbers come back nullopt and skip the crash comparison.
        // With lc=3, cc may be up to 2; with lc=0 or 1 only cc=0 passes, since max(-1,0) and
        // max(0,0) are 0.
        const auto crashes = check.integer("cc", 0, RequestCheck::kIntMax);
        const auto launches = check.integer("lc", 0, RequestCheck::kIntMax);
        // Crashes are launches without a clean exit, the current one not counted.
        if (crashes && launches && *crashes > std::max(*launches - 1, 0LL))
            check.fail("more crashes (" + std::to_string(*crashes) + ") than earlier launches (" +
                       std::to_string(*launches) + ")");
        check.lettersOrEmpty("la", 2, 3, /*upper*/ false);
        check.lettersOrEmpty("co", 2, 2, /*upper*/ true);
        if (check.param("os").find(' ') == std::string::npos)
            check.fail("\"os\" is not a system name and version: \"" + check.param("os") + "\"");
        check.lowerHex("vr", 40);
        std::string verdict;
        Response reply = Response::text("OK");
        // The check value is compared only once every other check passed.
        if (!check) {
            verdict = "refused (" + check.problem() + ")";
            reply = check.refusal();
        } else if (check.param("vr") != surveyCheck(check.param("d"), check.param("cc"), check.param("lc"))) {
            verdict = "refused (check value mismatch)";
            reply = Response::text("check value mismatch\n", 403);
        } else {
            verdict = "accepted";
        }
        // The verdict goes to note for every request, refused or accepted; an empty function is
        // skipped.
        if (note)
            note("statistics report " + verdict + ": launches " + check.param("lc") + ", crashes " + check.param("cc") +
                 ", os \"" + check.param("os") + "\"");
        return reply;
    });
    server.route("/f0", [state](const Request& r) {
        RequestCheck check(r, Scheme::Http, {"isu"}, {"site_id", "app_id"});
        check.nonEmpty("isu");
        // True when both or neither are present; equals and nonEmpty below pass an absent key, so
        // each judges only the one sent.
        if (check.value("site_id").has_value() == check.value("app_id").has_value())
            check.fail("not exactly one of \"site_id\" and \"app_id\"");
        check.equals("site_id", kSiteId);
        check.nonEmpty("app_id");
        if (!check) return check.refusal();
        std::lock_guard lock(state->mutex);
        return Response::text("", state->appOpenStatus);
    });
}

void MessageRoutes::setMessage(std::optional<std::string> xml) {
    std::lock_guard lock(state_->mutex);
    // Nullopt clears the body and selects 204, the state a fresh State starts in.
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
    // Elements come out in this fixed order; default Fields give only id "m1", action_type "0" and
    // message_text.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<message>\n" + element("id", f.id) +
           element("action_type", f.actionType) + element("action", f.action) + element("cancel_label", f.cancelLabel) +
           element("confirm_label", f.confirmLabel) + element("message_title", f.title) +
           element("message_text", f.text) + element("force_action", f.forceAction) + "</message>\n";
}

// The parts are joined with no separators: device "d1", cc "2" and lc "3" hash the text "copper
// lanternssurveyd123".
std::string MessageRoutes::surveyCheck(std::string_view device, std::string_view crashes, std::string_view launches) {
    // A device without an identifier sends "d" empty and "(null)" in its place here.
    return TestServer::sha1Hex(std::string("copper lanterns") + "survey" +
                               (device.empty() ? std::string("(null)") : std::string(device)) + std::string(crashes) +
                               std::string(launches));
}

}  // namespace velmora::test
