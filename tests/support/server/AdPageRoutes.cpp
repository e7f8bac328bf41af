/*
 * Registers four HTML routes. Three serve fixed pages held as raw-string constants. The landing
 * page is rebuilt on each request from the Host header, so its links and its opener JSON point
 * back at whatever host and port the client reached. Its launch link carries the inner page's URL
 * percent-encoded inside the query, while adOpener() embeds the same URL unencoded inside a JSON
 * string.
 */
#include "AdPageRoutes.h"

#include <cctype>
#include <cstdio>

namespace velmora::test {

namespace {

const char* kCanvas = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Canvas</title>
<style>body{margin:0;background:#223;color:#fff;font:16px sans-serif}a{display:block;padding:20px;color:#fc6}</style>
<script>
var adwisp = {events: [], onEvent: function (name, data) { adwisp.events.push(name); }};
var canvasArgs = null;
function cb(url, title) {
  canvasArgs = [url, title];
  var h = document.getElementById('title');
  h.textContent = title;
  var a = document.getElementById('go');
  a.href = url;
}
</script></head>
<body><h1 id="title"></h1><a id="go" href="#">Open</a>
<a href="adwisp://closecanvas">Close</a></body></html>
)";

const char* kInner = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Inner</title></head>
<body style="margin:0;background:#363;color:#fff;font:20px sans-serif"><p>Inner page</p></body></html>
)";

const char* kPlain = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Plain</title></head><body><p>No bridge here</p></body></html>
)";

std::string landing(const std::string& host) {
    const std::string inner = "http://" + host + "/landing/inner.html";
    std::string encoded;
    for (unsigned char c : inner) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            encoded.push_back(char(c));
        } else {
            // Three characters plus the terminator fit exactly, since an unsigned char prints as
            // at most two hex digits.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            encoded += buf;
        }
    }
    // The page is spliced from raw-string pieces: the bare host goes into stats.url, the plain
    // inner URL goes into "u", and the encoded form goes into the launch href.
    return R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Landing</title>
<style>body{margin:0;font:18px sans-serif}a{display:block;height:80px;line-height:80px;color:#fff;text-decoration:none;padding-left:12px}</style>
<script>
var adwisp = {events: [], onEvent: function (name, data) { adwisp.events.push(name); }};
function adOpener() { return JSON.stringify({a: "url", u: ")html" +
           inner + R"html(", stats: {url: ")html" + host + R"html(", id: "landing1"}}); }
</script></head>
<body>
<a id="log" style="background:#446" href="adwisp://log?string=hello">Log</a>
<a id="launch" style="background:#464" href="adwisp://launch?url=)html" +
           encoded + R"html(">Launch</a>
<a id="open" style="background:#644" href="adwisp://open?vars=adOpener()">Open</a>
<a id="close" style="background:#666" href="adwisp://closecanvas">Close canvas</a>
</body></html>
)html";
}

}  // namespace

void addAdPageRoutes(TestServer& server) {
    server.route("/static/iphone/canvas.html",
                 [](const Request&) { return Response::text(kCanvas, 200, "text/html"); });
    server.route("/landing/inner.html", [](const Request&) { return Response::text(kInner, 200, "text/html"); });
    server.route("/landing/plain.html", [](const Request&) { return Response::text(kPlain, 200, "text/html"); });
    // The Host header is read per request, so the same server builds correct links under any
    // address it is reached by.
    server.route("/landing/page.html",
                 [](const Request& r) { return Response::text(landing(r.header("host")), 200, "text/html"); });
}

}  // namespace velmora::test
