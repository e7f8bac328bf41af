/*
 * Hands a message to the desktop's mail program: the composer shows its recipients, subject and
 * body in a landscape view, and the first time the view appears it builds a mailto: URL and runs
 * xdg-email (or else xdg-open) on it. ToolRun watches that tool from the main run loop and reports
 * once, and finish turns the report into a single delegate call, Sent or Failed. The setters store
 * their field and refresh the labels once the view is loaded. An HTML body is reduced to plain
 * text both for its label and for the URL.
 */
#include "platform/messageui/MFMailComposeViewController.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Spawn.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"

namespace {

// Percent-encodes every byte but letters, digits, "-._~" and `keep`.
std::string percentEncoded(const std::string& text, const char* keep = "") {
    // Each byte not kept becomes '%' and two upper-case hex digits: a space (0x20) gives "%20",
    // the UTF-8 byte 0xC3 gives "%C3".
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // The c < 0x80 test keeps bytes above ASCII encoded even where the locale's isalnum
        // accepts them.
        if (std::isalnum(c) && c < 0x80) {
            out += char(c);
        } else if (c != 0 && (std::strchr("-._~", c) || std::strchr(keep, c))) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Line breaks of any kind as CRLF (a mail body's line ends).
std::string crlfLines(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "\r\n" pair stays one break and a lone '\r' or '\n' becomes one: "a\rb\nc\r\n" gives
        // "a\r\nb\r\nc\r\n".
        if (text[i] == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// The common entities decoded; anything else stays as written.
std::string decodedEntities(const std::string& text) {
    static const std::pair<const char*, char> entities[] = {{"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},
                                                            {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool decoded = false;
        if (text[i] == '&')
            for (const auto& [name, ch] : entities)
                if (text.compare(i, std::strlen(name), name) == 0) {
                    out += ch;
                    // One less than the entity's length, because the loop's ++i steps past its
                    // last character.
                    i += std::strlen(name) - 1;
                    decoded = true;
                    break;
                }
        if (!decoded) out += text[i];
    }
    return out;
}

// The value of `name="..."` (or '...', or unquoted) in a tag's text; "" without one.
std::string attribute(const std::string& tag, const std::string& name) {
    const std::size_t at = tag.find(name + "=");
    if (at == std::string::npos) return "";
    const std::size_t from = at + name.size() + 1;
    // "name=" at the very end of the tag gives "".
    if (from >= tag.size()) return "";
    const char quote = tag[from];
    if (quote == '"' || quote == '\'') {
        // An unclosed quote gives the rest of the tag.
        const std::size_t to = tag.find(quote, from + 1);
        return tag.substr(from + 1, to == std::string::npos ? std::string::npos : to - from - 1);
    }
    std::size_t to = from;
    while (to < tag.size() && !std::isspace(static_cast<unsigned char>(tag[to])) && tag[to] != '/') ++to;
    return tag.substr(from, to - from);
}

std::string joinedAddresses(const std::vector<std::string>& addresses) {
    std::string out;
    for (const std::string& a : addresses) {
        if (a.empty()) continue;
        if (!out.empty()) out += ',';
        out += percentEncoded(a, "@");
    }
    return out;
}

// One run of a hand-over tool, watched from the main run loop until it
// ends: through a process descriptor where the kernel gives one, else by
// asking every 0.1 s. `report` hears once: true when the tool ended with 0
// or still runs after MFMailComposeViewController::kTakenAfter seconds,
// false with the reason otherwise. The watch itself goes on until the tool
// has ended and is reaped.
class ToolRun : public std::enable_shared_from_this<ToolRun> {
public:
    ToolRun() = default;

    using Report = std::function<void(bool taken, const std::string& why)>;

    // The run lives in a shared_ptr that the watch's callbacks hold, so it outlives start until
    // those callbacks are removed or dropped.
    static void start(const std::vector<std::string>& argv, Report report) {
        auto run = std::make_shared<ToolRun>();
        run->report_ = std::move(report);
        const ns::Spawned child = ns::spawnProgram(argv);
        run->pid_ = child.pid;
        if (const int error = child.error) {
            // Told on the next pass, as an ending tool would be.
            const std::string why =
                ns::format("%@ could not be started: %@", argv[0], std::string(std::strerror(error)));
            // A failed spawn is told through perform, so report never runs inside start and
            // callers see the same order as for a tool that ends.
            ns::RunLoop::main().perform([run, why] { run->tell(false, why); });
            return;
        }
        run->watch(argv[0]);
    }

private:
    void watch(const std::string& tool) {
        tool_ = tool;
        ns::RunLoop& loop = ns::RunLoop::main();
        auto self = shared_from_this();
        // pidfd_open gives -1 where the kernel lacks it; the 0.1 s repeating timer then stands in
        // for the read source.
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd_ >= 0) {
            source_ = loop.addReadSource(pidfd_, [self] { self->check(); });
        } else {
            poll_ = ns::Timer::scheduledTimer(
                0.1, [self](ns::Timer*) { self->check(); }, true);
        }
        // Once kTakenAfter seconds pass with the tool still running, the message counts as taken;
        // the watch itself goes on so the tool is still reaped when it ends.
        taken_ = ns::Timer::scheduledTimer(
            MFMailComposeViewController::kTakenAfter, [self](ns::Timer*) { self->tell(true, ""); }, false);
    }

    void check() {
        int status = 0;
        pid_t r;
        do {
            // WNOHANG makes this only ask; a call cut short by a signal (EINTR) is asked again,
            // and 0 means the tool still runs.
            r = ::waitpid(pid_, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0) return;  // still running
        // The tool has now been reaped (or lost), so the descriptor and the poll are ended before
        // the outcome is told.
        stopWatching();
        if (r < 0)
            tell(false, ns::format("%@ was lost (errno %d)", tool_, errno));
        else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            tell(true, "");
        else if (WIFEXITED(status))
            tell(false, ns::format("%@ ended with status %d", tool_, WEXITSTATUS(status)));
        else
            tell(false, ns::format("%@ ended by signal %d", tool_, WTERMSIG(status)));
    }

    void stopWatching() {
        if (source_) ns::RunLoop::main().removeSource(source_);
        source_ = 0;
        if (pidfd_ >= 0) ::close(pidfd_);
        pidfd_ = -1;
        if (poll_) poll_->invalidate();
        poll_ = nullptr;
    }

    void tell(bool taken, const std::string& why) {
        // Cancelling the taken timer means a tool that ends first is not later also reported
        // taken.
        if (taken_) taken_->invalidate();
        taken_ = nullptr;
        // report_ is moved out and cleared before the call, so a second tell (the taken timer,
        // then the tool ending) hears nothing.
        Report report = std::move(report_);
        report_ = nullptr;
        if (report) report(taken, why);
    }

    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::string tool_;
    ns::RunLoop::SourceId source_ = 0;
    ns::Ref<ns::Timer> poll_, taken_;
    Report report_;
};

}  // namespace

bool MFMailComposeViewController::canSendMail() {
    // Either tool is enough; handOverCommand prefers xdg-email.
    return !findOnPath("xdg-email").empty() || !findOnPath("xdg-open").empty();
}

std::string MFMailComposeViewController::findOnPath(const std::string& name) {
    // A name with a '/' is refused rather than used as a path, and an unset PATH falls back to the
    // three usual folders.
    if (name.empty() || name.find('/') != std::string::npos) return "";
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t begin = 0;
    // <= lets the entry after the last colon be looked at; begin reaches size + 1 after it and the
    // loop ends.
    while (begin <= folders.size()) {
        std::size_t end = folders.find(':', begin);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(begin, end - begin);
        begin = end + 1;
        if (folder.empty() || folder[0] != '/') continue;  // the current folder is never searched
        const std::string candidate = folder + "/" + name;
        struct stat st;
        // The first regular, executable file in PATH order wins; folders and files that cannot be
        // run are passed over.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

bool MFMailComposeViewController::init() {
    // No hand-over tool means the composer cannot be made at all.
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
void MFMailComposeViewController::setCcRecipients(const std::vector<std::string>& recipients) {
    cc_ = recipients;
    refresh();
}
void MFMailComposeViewController::setBccRecipients(const std::vector<std::string>& recipients) {
    bcc_ = recipients;
    refresh();
}
void MFMailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
    body_ = body;
    html_ = isHTML;
    refresh();
}

std::string MFMailComposeViewController::mailtoURL(const std::vector<std::string>& to,
                                                   const std::vector<std::string>& cc,
                                                   const std::vector<std::string>& bcc, const std::string& subject,
                                                   const std::string& body) {
    std::string url = "mailto:" + joinedAddresses(to);
    // The first non-empty field gets '?', later ones '&'; empty fields add nothing at all.
    char separator = '?';
    auto field = [&](const char* name, const std::string& encoded) {
        if (encoded.empty()) return;
        url += separator;
        url += name;
        url += '=';
        url += encoded;
        separator = '&';
    };
    field("cc", joinedAddresses(cc));
    field("bcc", joinedAddresses(bcc));
    field("subject", percentEncoded(subject));
    field("body", percentEncoded(crlfLines(body)));
    return url;
}

std::string MFMailComposeViewController::mailtoURL() const {
    return mailtoURL(to_, cc_, bcc_, subject_, html_ ? plainText(body_) : body_);
}

std::vector<std::string> MFMailComposeViewController::handOverCommand() const {
    // xdg-email is passed --utf8 ahead of the URL; xdg-open gets the URL alone. An empty command
    // is reported as a failure by startHandOver.
    if (std::string tool = findOnPath("xdg-email"); !tool.empty()) return {tool, "--utf8", mailtoURL()};
    if (std::string tool = findOnPath("xdg-open"); !tool.empty()) return {tool, mailtoURL()};
    return {};
}

// Text between tags is kept with its entities decoded, and tags are dropped; only a, /a, br, /p
// and /div add anything. `<p>See <a href="page.html">the site</a></p>` gives "See the site
// <page.html>\n".
std::string MFMailComposeViewController::plainText(const std::string& html) {
    std::string out;
    std::string link;           // the open anchor's address
    std::size_t linkStart = 0;  // where its text began in `out`
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t open = html.find('<', i);
        out += decodedEntities(html.substr(i, open == std::string::npos ? std::string::npos : open - i));
        if (open == std::string::npos) break;
        const std::size_t close = html.find('>', open);
        if (close == std::string::npos) break;  // an unclosed tag is dropped
        const std::string tag = html.substr(open + 1, close - open - 1);
        i = close + 1;
        std::string name;
        // The tag's name is its lower-cased text up to the first space, so "<BR>" and "<br />"
        // both give "br".
        for (char t : tag) {
            if (std::isspace(static_cast<unsigned char>(t))) break;
            name += char(std::tolower(static_cast<unsigned char>(t)));
        }
        if (name == "a") {
            link = decodedEntities(attribute(tag, "href"));
            linkStart = out.size();
        } else if (name == "/a") {
            // The address is added only when the link's text differs from it: `<a
            // href="page.html">page.html</a>` gives just "page.html".
            if (!link.empty() && out.compare(linkStart, std::string::npos, link) != 0) out += " <" + link + ">";
            link.clear();
        } else if (name == "br" || name == "br/" || name == "/p" || name == "/div") {
            out += '\n';
        }
    }
    return out;
}

void MFMailComposeViewController::loadView() {
    // Landscape: the screen's long side across.
    const CGRect screen = uikit::UIScreen::mainScreen()->bounds();
    // The longer screen side is the width whatever the screen's orientation.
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
    // The body fills from 112 points down to 40 above the bottom, just over the status line at h -
    // 36.
    bodyLabel_ = line(112, h - 152);
    statusLabel_ = line(h - 36, 24);
    statusLabel_->setText("Handing the message to your mail program...");
    statusLabel_->setTextColor(uikit::UIColor{0.35f, 0.35f, 0.4f, 1});
    bodyLabel_->setNumberOfLines(0);
    bodyLabel_->setLineBreakMode(uikit::UILineBreakMode::WordWrap);
    setView(view);
    // Fields set before the view loaded reach the labels only through this call.
    refresh();
}

void MFMailComposeViewController::refresh() {
    // Before loadView there are no labels, so a setter's refresh does nothing and the value waits
    // for loadView.
    if (!isViewLoaded() || !toLabel_) return;
    std::string to;
    for (const std::string& r : to_) to += (to.empty() ? "" : ", ") + r;
    toLabel_->setText("To: " + to);
    subjectLabel_->setText("Subject: " + subject_);
    bodyLabel_->setText(html_ ? plainText(body_) : body_);
}

void MFMailComposeViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // handingOver_ makes later appearances of the view start no second hand-over.
    if (!handingOver_) startHandOver();
}

void MFMailComposeViewController::startHandOver() {
    handingOver_ = true;
    const std::vector<std::string> command = handOverCommand();
    // The reference held by the callbacks keeps the controller alive until the outcome is told.
    ns::Ref<MFMailComposeViewController> self(this);
    if (command.empty()) {  // the tools went away since the composer was made
        ns::RunLoop::main().perform([self] {
            self->finish(MFMailComposeResultFailed,
                         ns::Error::errorWithDomain(
                             MFMailComposeErrorDomain, MFMailComposeErrorCodeSendFailed,
                             ns::ErrorInfo{}.text(ns::kLocalizedDescriptionKey, "There is no xdg-email or xdg-open.")));
        });
        return;
    }
    ToolRun::start(command, [self](bool taken, const std::string& why) {
        if (taken) {
            self->finish(MFMailComposeResultSent, nullptr);
            return;
        }
        ns::Log("The mail program did not take the message: %@", why);
        self->finish(MFMailComposeResultFailed,
                     ns::Error::errorWithDomain(MFMailComposeErrorDomain, MFMailComposeErrorCodeSendFailed,
                                                ns::ErrorInfo{}.text(ns::kLocalizedDescriptionKey, why)));
    });
}

void MFMailComposeViewController::finish(MFMailComposeResult result, ns::Error* error) {
    // Only the first result reaches the delegate; any later one is dropped.
    if (finished_) return;
    // Both references keep the controller and the error alive through the delegate call, which may
    // let go of either.
    ns::Ref<MFMailComposeViewController> self(this);
    ns::Ref<ns::Error> hold(error);
    finished_ = true;
    if (statusLabel_)
        statusLabel_->setText(result == MFMailComposeResultSent ? "The message is in your mail program."
                                                                : "The mail program did not take the message.");
    if (delegate_) delegate_->mailComposeControllerDidFinish(this, result, error);
}
