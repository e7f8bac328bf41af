// The page templates the promoter's server may replace, kept under
// "<application support>/PortalisSDK", with built-in defaults.
//
// Files are read as untrusted: one that is not UTF-8, larger than
// kMaxResourceSize or a folder gives the built-in default (logged; the file
// is left as it is). A stored copy of an earlier version's built-in error
// page or loading body (the client wrote it, the promoter did not send it)
// gives the current built-in text, which replaces it. A "PortalisSDK" that is not a folder, or cannot be
// made, gives the defaults from memory (logged); nothing is thrown.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class PTResources {
public:
    static constexpr std::size_t kMaxResourceSize = 1 << 20;

    static std::string errorHtmlTemplate();
    static void setErrorHtmlTemplate(std::string_view text);
    static std::string bundlesBodyTemplate();
    static void setBundlesBodyTemplate(std::string_view text);
    static std::string bundlesHtmlTemplate();
    static void setBundlesHtmlTemplate(std::string_view text);
    static std::string bundlesHtml();
    static void setBundlesHtml(std::string_view text);

    // The page frame rendered with the token and the current body template.
    static std::string renderBundlesHtmlTemplate(std::string_view token);

    // The folder, made when missing; nothing when unusable (logged).
    static std::optional<std::string> ourAppSupportDirectory();

    // The promoter's API: "http://127.0.0.1:<port>/api/v2" where the port is
    // the deployment's (VELMORA_PROMO_PORT at build time, 47180: the local
    // server started by hand). Tests point it at their own server.
    static std::string apiBaseURL();
    static void setAPIBaseURLForTesting(std::optional<std::string> url);

    // The built-in texts.
    static const std::string& defaultPageFrame();
    static const std::string& defaultLoadingBody();
    static const std::string& defaultErrorPage();

private:
    // `earlierDefaults`: SHA-1 digests (hex) of built-in texts of earlier
    // versions; a stored copy of one gives the current default.
    static std::string resourceAtPath(const char* file, const std::string& fallback, bool writeDefault = true,
                                      std::span<const std::string_view> earlierDefaults = {});
    static void updateResource(std::string_view text, const char* file);
};
