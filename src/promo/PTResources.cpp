#include "promo/PTResources.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/bundle/Home.h"
#include "promo/PTLog.h"
#include "promo/PTStringUtil.h"
#include "promo/PTTemplating.h"
#include "promo/PTUnicode.h"

#ifndef VELMORA_PROMO_PORT
#define VELMORA_PROMO_PORT 47180  // the local server's HTTP port (velmora-test-server)
#endif

namespace {
constexpr const char* kErrorFile = "portalis_error_template.html";
constexpr const char* kBodyFile = "portalis_bundles_body_template.html";
constexpr const char* kFrameFile = "portalis_bundles_html_template.html";
constexpr const char* kBundlesFile = "portalis_bundles.html";

std::mutex gMutex;  // one writer or reader of the folder at a time
std::optional<std::string> gBaseURL;

// The built-in pages of earlier versions, by the SHA-1 of their text. A
// stored copy of one of them was written by the client, not sent by the
// promoter: it gives way to the current built-in page (and is rewritten).
constexpr std::string_view kEarlierErrorPages[] = {
    "64618d5f07049db9a1978ebba2eff099ce6e18ec",  // the page stood 8 px in from the top and left edges
};
constexpr std::string_view kEarlierLoadingBodies[] = {
    "366d4c4346c3eabb4a1eedfa2b4258969a3a5f50",  // a gap above the bar; the spinner turned under the service page
};

bool writeAtomically(const std::string& path, std::string_view text) {
    std::string tmp = path + ".tmp";
    std::error_code ec;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // The text may reach the disk only now: a failure here (a full
        // disk) must not put a short file in place of the good one.
        out.close();
        if (!out) {
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) std::filesystem::remove(tmp, ec);
    return !ec;
}
}  // namespace

const std::string& PTResources::defaultPageFrame() {
    static const std::string s =
        "<html><head><meta name='viewport' content='initial-scale=1.0; maximum-scale=1.0; user-scalable=0;' />"
        "</head><body onload='window.bundleToken=[[ token | json_encode ]]' style='width:100%'>[[ body ]]</body>"
        "</html>";
    return s;
}

const std::string& PTResources::defaultLoadingBody() {
    // The bar holds its logo's margin inside (no gap above the bar). The
    // spinner turns only while nothing covers it: once a frame shows over
    // the page (the service page) it stops, and the page is still again.
    static const std::string s =
        "<style>body{margin:0;background:transparent;font-family:sans-serif}"
        "#bar{height:39px;background:linear-gradient(#8a8a8a,#5a5a5a);border-bottom:1px solid #444;"
        "display:flow-root}"
        "#phlogo{margin:8px 12px;width:24px;height:24px;border-radius:5px;background:#e8e8e8}"
        "#load{position:absolute;left:50%;top:90px;margin-left:-60px;width:120px;height:107px;"
        "border-radius:10px;background:rgba(51,51,51,1);color:#fff;text-align:center;font-size:14px}"
        "#load .spin{width:32px;height:32px;margin:24px auto 12px;border-radius:16px;"
        "border:4px solid #777;border-top-color:#fff;box-sizing:border-box;animation:s 1s linear infinite}"
        ":root:has(iframe:not([style*='display: none']):not([style*='display:none'])) #load .spin{animation:none}"
        "@keyframes s{to{transform:rotate(360deg)}}</style>"
        "<div id='bar'><div id='phlogo'></div></div>"
        "<div id='load'><div class='spin'></div>Loading\xE2\x80\xA6</div>";
    return s;
}

const std::string& PTResources::defaultErrorPage() {
    // The page fills the view: no margin around it, as high as the view.
    static const std::string s =
        "<style>html,body{margin:0;padding:0;height:100%}"
        "#portalis_error{font-family:sans-serif;background:#ececec;min-height:100%;margin:0}"
        "#portalis_error .title{height:39px;background:linear-gradient(#8a8a8a,#5a5a5a);"
        "border-bottom:1px solid #444}"
        ".dismiss_button{margin:6px 8px;height:27px;padding:0 12px;border-radius:5px;border:1px solid #333;"
        "background:linear-gradient(#6a6a6a,#3a3a3a);color:#fff;font-weight:bold;font-size:13px}"
        "#portalis_error .art{width:96px;height:96px;margin:32px auto 8px;border-radius:48px;"
        "background:radial-gradient(#c8c8c8,#8a8a8a)}"
        "#portalis_error p{margin:16px 32px;text-align:center;color:#333;font-size:15px}"
        "#portalis_error .foot{width:64px;height:8px;margin:16px auto;border-radius:4px;background:#bbb}</style>"
        "<div id='portalis_error'><div class='title'>"
        "<button id='dismiss_button' class='dismiss_button'>Back To Game</button></div>"
        "<div class='art'></div><p>[[ error_message | escape ]]</p><div class='foot'></div></div>";
    return s;
}

std::string PTResources::apiBaseURL() {
    std::lock_guard lock(gMutex);
    if (gBaseURL) return *gBaseURL;
    return "http://127.0.0.1:" + std::to_string(VELMORA_PROMO_PORT) + "/api/v2";
}

void PTResources::setAPIBaseURLForTesting(std::optional<std::string> url) {
    std::lock_guard lock(gMutex);
    gBaseURL = std::move(url);
}

std::optional<std::string> PTResources::ourAppSupportDirectory() {
    std::string path;
    try {
        path = ns::home::applicationSupportPath() + "/PortalisSDK";
    } catch (const std::exception& e) {
        PTLogError("Couldn't create file system structure for PortalisSDK: %@", e.what());
        return std::nullopt;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return path;
        PTLogError("Incompatible file system structure for PortalisSDK.");
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        PTLogError("Couldn't create file system structure for PortalisSDK: %@", ec.message());
        return std::nullopt;
    }
    return path;
}

std::string PTResources::resourceAtPath(const char* file, const std::string& fallback, bool writeDefault,
                                        std::span<const std::string_view> earlierDefaults) {
    std::lock_guard lock(gMutex);
    auto dir = ourAppSupportDirectory();
    if (!dir) return fallback;
    std::string path = *dir + "/" + file;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (writeDefault && !writeAtomically(path, fallback)) PTLogWarning("Couldn't write %@", file);
        return fallback;
    }
    if (!S_ISREG(st.st_mode)) {
        PTLogWarning("%@ is not a file; using the built-in default.", file);
        return fallback;
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxResourceSize) {
        PTLogWarning("%@ is larger than %@ bytes; using the built-in default.", file, kMaxResourceSize);
        return fallback;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    if (!in || text.size() > kMaxResourceSize || !PTIsValidUtf8(text) || text.find('\0') != std::string::npos) {
        PTLogWarning("%@ could not be read as UTF-8 text; using the built-in default.", file);
        return fallback;
    }
    if (!earlierDefaults.empty()) {
        const std::string digest = PTStringUtil::hexDigestForString(text);
        for (std::string_view earlier : earlierDefaults)
            if (digest == earlier) {
                if (!writeAtomically(path, fallback)) PTLogWarning("Couldn't write %@", file);
                return fallback;
            }
    }
    return text;
}

void PTResources::updateResource(std::string_view text, const char* file) {
    if (text.size() > kMaxResourceSize || !PTIsValidUtf8(text)) {
        PTLogWarning("Refused to store %@: not UTF-8 text up to %@ bytes.", file, kMaxResourceSize);
        return;
    }
    std::lock_guard lock(gMutex);
    auto dir = ourAppSupportDirectory();
    if (!dir) return;
    if (!writeAtomically(*dir + "/" + file, text)) PTLogWarning("Couldn't write %@", file);
}

std::string PTResources::errorHtmlTemplate() {
    return resourceAtPath(kErrorFile, defaultErrorPage(), true, kEarlierErrorPages);
}
void PTResources::setErrorHtmlTemplate(std::string_view t) { updateResource(t, kErrorFile); }
std::string PTResources::bundlesBodyTemplate() {
    return resourceAtPath(kBodyFile, defaultLoadingBody(), true, kEarlierLoadingBodies);
}
void PTResources::setBundlesBodyTemplate(std::string_view t) { updateResource(t, kBodyFile); }
std::string PTResources::bundlesHtmlTemplate() { return resourceAtPath(kFrameFile, defaultPageFrame()); }
void PTResources::setBundlesHtmlTemplate(std::string_view t) { updateResource(t, kFrameFile); }
void PTResources::setBundlesHtml(std::string_view t) { updateResource(t, kBundlesFile); }

std::string PTResources::bundlesHtml() {
    // The default is the page frame rendered with the token "0".
    return resourceAtPath(kBundlesFile, renderBundlesHtmlTemplate("0"));
}

std::string PTResources::renderBundlesHtmlTemplate(std::string_view token) {
    std::string frame = bundlesHtmlTemplate();
    std::string body = bundlesBodyTemplate();
    PTDictionary context{{"token", PTValue(token)}, {"body", PTValue(body)}};
    return PTTemplating::renderTemplate(frame, context).value_or("");
}
