/*
 * Serves one fixed HTML page about the maker under kPath, both with and without a trailing slash;
 * one handler object answers both registrations.
 */
#include "MakerRoutes.h"

namespace velmora::test {

std::string MakerRoutes::page() {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><meta name='viewport' content='width=device-width'>"
           "<title>Brasko</title><style>"
           "html,body{margin:0;height:100%;font-family:sans-serif;background:#1f2b38;color:#eef2f6}"
           "header{padding:18px 24px 10px;background:linear-gradient(#3a5670,#1f2b38)}"
           "h1{margin:0;font-size:26px;letter-spacing:1px}"
           "p{margin:6px 24px;font-size:14px;color:#b9c6d3}"
           "ul{margin:10px 24px;padding:0;list-style:none}"
           "li{margin:6px 0;padding:10px 12px;border-radius:6px;background:#2c3d4f;font-size:15px}"
           "li b{display:block;font-size:16px;color:#fff}</style></head><body>"
           "<header><h1 id='maker'>Brasko</h1></header>"
           "<p>Games for the desktop, published by Brasko.</p>"
           "<ul><li><b>Velmora</b>an airport-control game</li></ul>"
           "</body></html>";
}

MakerRoutes::MakerRoutes(TestServer& server) {
    const Handler handler = [](const Request& request) {
        // Any method but GET gets 405 with an "Allow: GET" header, which HTTP requires to
        // accompany that status.
        if (request.method != "GET") {
            Response refused = Response::text("only GET\n", 405);
            refused.headers.emplace_back("Allow", "GET");
            return refused;
        }
        // The charset in the Content-Type matches the page's own meta tag.
        return Response::text(page(), 200, "text/html; charset=utf-8");
    };
    server.route(kPath, handler);
    server.route(std::string(kPath) + "/", handler);
}

}  // namespace velmora::test
