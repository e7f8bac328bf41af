#include "platform/messageui/MFMailComposeViewController.h"

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"

namespace {
bool gCanSendMail = false;
}

bool MFMailComposeViewController::canSendMail() { return gCanSendMail; }
void MFMailComposeViewController::setCanSendMailForTesting(bool can) { gCanSendMail = can; }

bool MFMailComposeViewController::init() {
    if (!canSendMail()) return false;
    return UIViewController::init();
}

void MFMailComposeViewController::setSubject(const std::string& subject) {
    subject_ = subject;
    refresh();
}
void MFMailComposeViewController::setToRecipients(const std::vector<std::string>& recipients) {
    to_ = recipients;
    refresh();
}
void MFMailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
    body_ = body;
    html_ = isHTML;
    refresh();
}

std::string MFMailComposeViewController::plainText(const std::string& html) {
    std::string out;
    bool inTag = false;
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (inTag) {
            if (c == '>') inTag = false;
            continue;
        }
        if (c == '<') {
            inTag = true;
            continue;
        }
        if (c == '&') {
            static const std::pair<const char*, char> entities[] = {{"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},
                                                                    {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
            bool decoded = false;
            for (const auto& [name, ch] : entities) {
                const std::string n(name);
                if (html.compare(i, n.size(), n) == 0) {
                    out += ch;
                    i += n.size() - 1;
                    decoded = true;
                    break;
                }
            }
            if (decoded) continue;
        }
        out += c;
    }
    return out;
}

void MFMailComposeViewController::loadView() {
    // Landscape: the screen's long side across.
    const CGRect screen = uikit::UIScreen::mainScreen()->bounds();
    const float w = std::max(screen.size.width, screen.size.height);
    const float h = std::min(screen.size.width, screen.size.height);
    auto view = ns::adopt(ns::make<uikit::UIView>(CGRectMake(0, 0, w, h)));
    view->setBackgroundColor(uikit::UIColor{0.94f, 0.94f, 0.95f, 1});

    auto bar = ns::adopt(ns::make<uikit::UIView>(CGRectMake(0, 0, w, 44)));
    bar->setBackgroundColor(uikit::UIColor{0.16f, 0.22f, 0.30f, 1});
    bar->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth);
    view->addSubview(bar);

    auto title = ns::adopt(ns::make<uikit::UILabel>(CGRectMake(100, 0, w - 200, 44)));
    title->setText("New Message");
    title->setFont(uikit::UIFont::boldSystemFontOfSize(18));
    title->setTextColor(uikit::UIColor::whiteColor());
    title->setBackgroundColor(uikit::UIColor::clearColor());
    title->setTextAlignment(uikit::UITextAlignment::Center);
    bar->addSubview(title);

    auto makeButton = [&](const char* label, CGRect frame, ns::SEL action) {
        uikit::UIButton* b = uikit::UIButton::buttonWithType(uikit::UIButtonType::RoundedRect);
        b->setFrame(frame);
        b->setTitle(std::string(label), uikit::UIControlStateNormal);
        b->addTarget(this, action, uikit::UIControlEventTouchUpInside);
        bar->addSubview(b);
        return ns::Ref<uikit::UIButton>(b);
    };
    cancel_ = makeButton("Cancel", CGRectMake(8, 6, 80, 32), NS_SEL(MFMailComposeViewController::cancel));
    send_ = makeButton("Send", CGRectMake(w - 88, 6, 80, 32), NS_SEL(MFMailComposeViewController::send));
    send_->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleLeftMargin);

    auto line = [&](float y, float height) {
        auto label = ns::adopt(ns::make<uikit::UILabel>(CGRectMake(12, y, w - 24, height)));
        label->setFont(uikit::UIFont::systemFontOfSize(16));
        label->setBackgroundColor(uikit::UIColor::clearColor());
        label->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth);
        view->addSubview(label);
        return label;
    };
    toLabel_ = line(52, 24);
    subjectLabel_ = line(80, 24);
    bodyLabel_ = line(112, h - 124);
    bodyLabel_->setNumberOfLines(0);
    bodyLabel_->setLineBreakMode(uikit::UILineBreakMode::WordWrap);
    setView(view);
    refresh();
}

void MFMailComposeViewController::refresh() {
    if (!isViewLoaded() || !toLabel_) return;
    std::string to;
    for (const std::string& r : to_) to += (to.empty() ? "" : ", ") + r;
    toLabel_->setText("To: " + to);
    subjectLabel_->setText("Subject: " + subject_);
    bodyLabel_->setText(html_ ? plainText(body_) : body_);
}

void MFMailComposeViewController::send() { finish(MFMailComposeResultSent); }
void MFMailComposeViewController::cancel() { finish(MFMailComposeResultCancelled); }

void MFMailComposeViewController::finish(MFMailComposeResult result) {
    ns::Ref<MFMailComposeViewController> self(this);
    if (delegate_) delegate_->mailComposeControllerDidFinish(this, result, nullptr);
}
