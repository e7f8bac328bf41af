/*
 * Fetches, parses and shows server messages. KOVAMessagingService asks the message server for a
 * message. KOVAMessageParser turns the XML reply into a KOVAMessage, or Null when the reply is
 * unreadable or damaged, and the service hands a valid message to its client. Showing a message in
 * a box or an alert marks it active and makes it retain itself. The first confirm() or cancel()
 * ends the showing, tells the delegate and gives the retain back through autorelease.
 */
#include "kova/KOVAMessage.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kova/KOVAAlert.h"
#include "kova/KOVADownloader.h"
#include "kova/KOVAMessageBox.h"
#include "kova/KOVAServers.h"
#include "kova/KOVAURLOpener.h"
#include "kova/KOVAWebView.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/Device.h"
#include "platform/bundle/Home.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

namespace {

// nullopt and an empty string both count as no label, so an empty label gives no button of its
// own.
bool hasText(const std::optional<std::string>& s) { return s && !s->empty(); }

// The most of a reply body the log shows.
constexpr std::size_t kLoggedBodyBytes = 4096;

// A reply body as it may appear in the log: control characters other than
// line feeds and tabs (terminal escapes among them) shown as '?', and a long
// one cut (a reply may be megabytes long), saying how long it was.
std::string printable(const std::vector<std::uint8_t>& body) {
    std::string text(body.begin(), body.end());
    // The cast matters because char may be signed: without it every byte from 0x80 up, as in UTF-8
    // past ASCII, would read as negative and become '?'.
    for (char& c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F) c = '?';
    // Example: a 10000-byte body keeps at most 4096 bytes, ending on a character boundary,
    // followed by "... (10000 bytes in all)".
    if (text.size() <= kLoggedBodyBytes) return text;
    return KOVABaseParser::cutOnCharacterBoundary(std::move(text), kLoggedBodyBytes) +
           ns::format("... (%u bytes in all)", static_cast<unsigned>(body.size()));
}

// Empty when CFBundleVersion is missing or not a string; the request then sends an empty v.
std::string bundleVersion() {
    const ns::plist::Value v = ns::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion");
    return v.isString() ? v.asString() : std::string();
}

}  // namespace

// ---- the message -------------------------------------------------------------------------------

void KOVAMessage::setInternalBrowser(KOVAWebView* browser) { internalBrowser_ = browser; }

bool KOVAMessage::isValid() const {
    // The unsigned cast turns a negative type into a huge number, so one comparison rejects both
    // ends: -1 and 3 fail, 0 to 2 pass. A missing text is invalid, an empty one is not.
    return messageText_.has_value() && static_cast<unsigned>(actionType_) <= static_cast<unsigned>(Report);
}

std::string KOVAMessage::description() const {
    return ns::format("<KOVAMessage = %08X id=%@ type=%d text=%@>",
                      static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)), uid_.value_or("(none)"),
                      actionType_, messageText_.value_or("(none)"));
}

void KOVAMessage::show() { showInView(uikit::UIApplication::sharedApplication()->keyWindow()); }

void KOVAMessage::showUsingInternalBrowser(KOVAWebView* browser) {
    showInView(uikit::UIApplication::sharedApplication()->keyWindow(), browser);
}

void KOVAMessage::showInView(uikit::UIView* view, KOVAWebView* browser) {
    // Checked first so the browser of a message already shown is not replaced.
    if (active_) return;
    internalBrowser_ = browser;
    showInView(view);
}

void KOVAMessage::showWithUIAlertViewUsingInternalBrowser(KOVAWebView* browser) {
    if (active_) return;
    internalBrowser_ = browser;
    showWithUIAlertView();
}

bool KOVAMessage::beginShowing() {
    if (active_) return false;
    // Keeps the message alive while a forced action calls out to the browser, the opener or the
    // delegate.
    ns::Ref<KOVAMessage> hold(this);
    // A forced action runs here, once, and confirm() skips it because forceAction_ is set.
    if (forceAction_) doAction();
    active_ = true;
    // The flag stops a second retain while one is held; confirm or cancel gives it back with one
    // autorelease.
    if (!selfRetained_) {
        retain();
        selfRetained_ = true;
    }
    return true;
}

void KOVAMessage::showInView(uikit::UIView* view) {
    if (!view) {
        // Nothing to show it in (no window yet): it stays unshown, so a
        // later call can still show it, rather than waiting for a press
        // that cannot come.
        if (!active_) ns::Log("Cannot show the message %@: no view to show it in", uid_.value_or("(none)"));
        return;
    }
    if (!beginShowing()) return;
    messageBox_ = KOVAMessageBox::messageBoxWithMessage(messageText_.value_or(""));
    // Both buttons call back into this message until endShowing clears them.
    messageBox_->setActionInvocation(KOVAInvocation::invocationWithTarget(this, NS_SEL(KOVAMessage::confirm)));
    messageBox_->setCloseInvocation(KOVAInvocation::invocationWithTarget(this, NS_SEL(KOVAMessage::cancel)));
    const bool confirmText = hasText(confirmLabel_), cancelText = hasText(cancelLabel_);
    // Both labels give a confirming action button and a cancelling close button; a cancel label
    // alone gives a cancelling close button; a confirm label alone gives a confirming one; no
    // label gives "Close", which cancels.
    if (confirmText && cancelText) {
        messageBox_->setActionLabel(*confirmLabel_, *cancelLabel_);
    } else if (cancelText) {
        messageBox_->setCloseLabel(*cancelLabel_);
    } else if (confirmText) {
        messageBox_->setCloseLabel(*confirmLabel_);
        // Replaces the cancel invocation set above, so the only button runs confirm instead.
        messageBox_->setCloseInvocation(messageBox_->actionInvocation());
    } else {
        messageBox_->setCloseLabel("Close");
    }
    messageBox_->showInView(view, true);
}

void KOVAMessage::showWithUIAlertView() {
    if (!beginShowing()) return;
    KOVAAlert* alert = KOVAAlert::alertWithTitle(messageTitle_.value_or(""), messageText_.value_or(""));
    const bool confirmText = hasText(confirmLabel_), cancelText = hasText(cancelLabel_);
    // The button that cancels is the one Escape presses; a message that can
    // only be confirmed has that one button, which Escape presses as well.
    if (confirmText) alert->addButtonWithLabel(*confirmLabel_, this, NS_SEL(KOVAMessage::confirm));
    if (cancelText)
        alert->setCancelButtonIndex(alert->addButtonWithLabel(*cancelLabel_, this, NS_SEL(KOVAMessage::cancel)));
    if (!confirmText && !cancelText)
        alert->setCancelButtonIndex(alert->addButtonWithLabel("Close", this, NS_SEL(KOVAMessage::cancel)));
    alert->show();
}

void KOVAMessage::endShowing() {
    // Cleared first, so confirm and cancel from here on return at once.
    active_ = false;
    if (messageBox_) {
        // The box's buttons call this message, which may go at the end of
        // this pass: they call nothing any more, and a box still up (the
        // message was ended in code, not by a press) slides away.
        messageBox_->setActionInvocation(nullptr);
        messageBox_->setCloseInvocation(nullptr);
        if (!messageBox_->isClosing()) messageBox_->close();
    }
    messageBox_ = nullptr;
}

void KOVAMessage::confirm() {
    if (!active_) return;  // a second press, or a press of another way out
    // Keeps the message alive through the delegate call, which may release the last outside
    // reference to it.
    ns::Ref<KOVAMessage> hold(this);
    if (!forceAction_) doAction();
    // Ended before the delegate is told, so the delegate sees isActive() false.
    endShowing();
    if (delegate_) delegate_->messageConfirmed();
    // Gives back the retain taken in beginShowing, deferred so this method and its caller finish
    // first.
    if (selfRetained_) {
        selfRetained_ = false;
        autorelease();  // the end of this run-loop pass lets go
    }
}

void KOVAMessage::cancel() {
    if (!active_) return;
    ns::Ref<KOVAMessage> hold(this);
    endShowing();
    if (delegate_) delegate_->messageCancelled();
    if (selfRetained_) {
        selfRetained_ = false;
        autorelease();
    }
}

void KOVAMessage::doAction() {
    const std::string link = action_.value_or("");
    switch (actionType_) {
    case OpenOutside: KOVAURLOpener::openURL(link); break;
    case OpenInBrowser:
        // Made with the link when no browser was given, and kept for later shows.
        if (!internalBrowser_) internalBrowser_ = ns::adopt(ns::make<KOVAWebView>(link));
        internalBrowser_->setUrl(link);
        internalBrowser_->show();
        break;
    case Report:
        reportAction();
        if (delegate_) delegate_->handleAction(link);
        break;
    // Other action types, which fail isValid, do nothing.
    default: break;
    }
}

void KOVAMessage::reportAction() {
    std::string path;
    // temporaryPath may throw; the report is then dropped with a log.
    try {
        path = ns::home::temporaryPath() + "/redirect_result.html";
    } catch (const ns::Exception& e) {
        ns::Log("Cannot report the message action: %@", e.what());
        return;
    }
    // Both query values are escaped; a missing uid sends an empty m.
    const std::string url =
        "http://" + KOVAServers::host(KOVAServers::Server::Message) +
        "/app_messages/redirect.php?d=" + KOVARequestFactory::escapeQueryComponent(ns::device::uniqueIdentifier()) +
        "&m=" + KOVARequestFactory::escapeQueryComponent(uid_.value_or(""));
    KOVADownloader* downloader = ns::make<KOVADownloader>();
    downloader->downloadFromURL(url, path);
    downloader->release();  // it keeps itself alive until the download ends
}

// ---- the reply parser ------------------------------------------------------------------------

ns::plist::Value KOVAMessageParser::result() const {
    // A damaged reply gives Null even when a message was parsed.
    return message_ && damage_.empty() ? ns::plist::Value(message_) : ns::plist::Value();
}

std::string KOVAMessageParser::wholeText(const char* field, std::size_t maxBytes) {
    // Example: a 300-byte id with maxBytes 256 records "its id is longer than 256 bytes" and
    // stores an empty id. Only the first damage is kept, and the field is emptied, not cut.
    std::string text = trimmedText();
    if (text.size() > maxBytes && damage_.empty())
        damage_ = ns::format("its %s is longer than %u bytes", field, static_cast<unsigned>(maxBytes));
    return text.size() > maxBytes ? std::string() : text;
}

void KOVAMessageParser::createHandlerDictionary() {
    setHandler("id", NS_SEL(KOVAMessageParser::handleID));
    setHandler("action_type", NS_SEL(KOVAMessageParser::handleActionType));
    setHandler("action", NS_SEL(KOVAMessageParser::handleAction));
    setHandler("cancel_label", NS_SEL(KOVAMessageParser::handleCancelLabel));
    setHandler("confirm_label", NS_SEL(KOVAMessageParser::handleConfirmLabel));
    setHandler("message_title", NS_SEL(KOVAMessageParser::handleMessageTitle));
    setHandler("message_text", NS_SEL(KOVAMessageParser::handleMessageText));
    setHandler("force_action", NS_SEL(KOVAMessageParser::handleForceAction));
}

void KOVAMessageParser::parserDidStartElement(ns::XMLParser* parser, const std::string& elementName,
                                              const std::string& namespaceURI, const std::string& qualifiedName,
                                              const std::map<std::string, std::string>& attributes) {
    // Each start of "message" begins again with a new message, no error and no damage, so nothing
    // from an earlier message carries over.
    if (elementName == "message") {
        message_ = ns::adopt(ns::make<KOVAMessage>());
        setError(nullptr);
        damage_.clear();
    }
    KOVABaseParser::parserDidStartElement(parser, elementName, namespaceURI, qualifiedName, attributes);
}

// A field outside a "message" element has nowhere to go.
#define KOVA_MESSAGE_FIELD(expr) \
    do {                         \
        if (message_) expr;      \
    } while (0)

// The id and the action go through wholeText, which never cuts; the labels, title and text go
// through trimmedText with a bound, which cuts them.
void KOVAMessageParser::handleID() { KOVA_MESSAGE_FIELD(message_->setUid(wholeText("id", kMaxIdBytes))); }
void KOVAMessageParser::handleActionType() {
    // A non-numeric action_type reads as 0, OpenOutside; other numbers are kept as they are and
    // fail isValid when out of range.
    KOVA_MESSAGE_FIELD(message_->setActionType(leadingInteger(trimmedText())));
}
void KOVAMessageParser::handleAction() {
    KOVA_MESSAGE_FIELD(message_->setAction(wholeText("action", kMaxActionBytes)));
}
void KOVAMessageParser::handleCancelLabel() {
    KOVA_MESSAGE_FIELD(message_->setCancelLabel(trimmedText(kMaxLabelBytes)));
}
void KOVAMessageParser::handleConfirmLabel() {
    KOVA_MESSAGE_FIELD(message_->setConfirmLabel(trimmedText(kMaxLabelBytes)));
}
void KOVAMessageParser::handleMessageTitle() {
    KOVA_MESSAGE_FIELD(message_->setMessageTitle(trimmedText(kMaxTitleBytes)));
}
void KOVAMessageParser::handleMessageText() {
    KOVA_MESSAGE_FIELD(message_->setMessageText(trimmedText(kMaxTextBytes)));
}
void KOVAMessageParser::handleForceAction() {
    KOVA_MESSAGE_FIELD(message_->setForceAction(booleanValue(trimmedText())));
}

#undef KOVA_MESSAGE_FIELD

int KOVAMessageParser::leadingInteger(const std::string& text) {
    std::string_view s(text);
    // Skips leading spaces, tabs, line feeds and carriage returns and one sign, then reads digits
    // up to the first non-digit; no digits gives 0.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    long long value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Stopping just past INT_MAX + 1 keeps long long from overflowing on long digit runs, yet
        // lets "-2147483648" through exactly. Example: "99999999999" gives INT_MAX; "-2147483649"
        // gives INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) break;  // saturates below
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Example: " -0012" drops the blank, the sign and the zeros and is true at '1'; "000" and "" are
// false; "yes" and "true" are true, "no" is false.
bool KOVAMessageParser::booleanValue(const std::string& text) {
    std::string_view s(text);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    while (!s.empty() && s.front() == '0') s.remove_prefix(1);
    if (s.empty()) return false;
    const char c = s.front();
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// ---- the service ------------------------------------------------------------------------------

bool KOVAMessagingService::init() {
    // The base must initialise first; the factory then targets the message server without SSL,
    // with a kTimeout-second timeout.
    if (!KOVAService::init()) return false;
    factory_ = ns::adopt(ns::make<KOVARequestFactory>(KOVAServers::host(KOVAServers::Server::Message)));
    factory_->setUseSSL(false);
    factory_->setTimeout(kTimeout);
    return true;
}

void KOVAMessagingService::fetchMessageForAppName(const std::string& appName, const std::string& appGroup) {
    fetchMessageForUDID(ns::device::uniqueIdentifier(), bundleVersion(), appName, appGroup, false);
}

void KOVAMessagingService::fetchTestMessageForAppName(const std::string& appName, const std::string& appGroup) {
    fetchMessageForUDID(ns::device::uniqueIdentifier(), bundleVersion(), appName, appGroup, true);
}

void KOVAMessagingService::fetchMessageForUDID(const std::string& udid, const std::string& version,
                                               const std::string& appName, const std::string& appGroup, bool testing) {
    executeWithRequest(factory_->requestWithPath(
        kPath, {{"d", udid}, {"a", appName}, {"g", appGroup}, {"v", version}, {"t", testing ? "1" : "0"}}));
}

ns::plist::Value KOVAMessagingService::processResponse(ns::HTTPURLResponse* response,
                                                       const std::vector<std::uint8_t>& data) {
    // A missing response or a status other than 200 gives Null without a log.
    if (!response || response->statusCode() != 200) return {};
    auto parser = ns::adopt(ns::make<KOVAMessageParser>());
    parser->parse(std::span<const std::uint8_t>(data));
    if (ns::Error* error = parser->error()) {
        ns::Log("Error parsing: %@\n%@", error->description(), printable(data));
        return {};
    }
    if (!parser->damage().empty()) {
        ns::Log("The message reply is damaged: %@", parser->damage());
        return {};
    }
    return parser->result();
}

void KOVAMessagingService::didFinishLoadingWithResult(const ns::plist::Value& result) {
    // Null, a missing message and one that fails isValid all go to the client as noNewMessages;
    // without a client nothing happens.
    KOVAMessage* message = result.object<KOVAMessage>();
    if (message && message->isValid()) {
        if (client_) client_->newMessage(message);
    } else if (client_) {
        client_->noNewMessages();
    }
}

void KOVAMessagingService::didFailWithError(ns::Error* error) {
    if (client_) client_->messageFetchFailedWithError(error);
}
