// The ad network's landing pages on the local test server (plain HTTP):
//
//   "/static/iphone/canvas.html"  the canvas page: defines `adwisp` (its
//                                 onEvent keeps the events in
//                                 adwisp.events) and cb(url, title), which
//                                 keeps both (canvasArgs) and shows the title
//                                 over a link to the URL
//   "/landing/page.html"          a landing page of four full-width bands,
//                                 80 points high from the top, each a link:
//                                 "adwisp://log?string=hello",
//                                 "adwisp://launch?url=<this server>/landing/inner.html",
//                                 "adwisp://open?vars=adOpener()" (an opener
//                                 of the in-app browser on the inner page,
//                                 its visits named after this server),
//                                 "adwisp://closecanvas"; its title is "Landing"
//   "/landing/inner.html"         a plain page titled "Inner"
//   "/landing/plain.html"         a page without `adwisp` (title "Plain")
#pragma once

#include "TestServer.h"

namespace velmora::test {

void addAdPageRoutes(TestServer& server);

}  // namespace velmora::test
