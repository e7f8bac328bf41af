// The video ads' films on the local ad server:
//   "/video/bars.webm", "/video/bars.ogv", "/video/bars-truncated.webm"
//                      the build's generated clips (3 s of colour bars with
//                      a tone; the last one cut short)
//   "/video/broken.webm"  bytes that are no film at all
//   other names        404
#include <fstream>
#include <sstream>

#include "AdRoutes.h"

namespace velmora::test {

void addVideoRoutes(TestServer& server) {
    server.route("/video/*", [](const Request& r) {
        const std::string name = r.path.substr(std::string("/video/").size());
        if (name == "broken.webm") return Response::text(std::string(4096, 'x'), 200, "video/webm");
        if (name != "bars.webm" && name != "bars.ogv" && name != "bars-truncated.webm")
            return Response::withStatus(404);
        std::ifstream in(std::string(VELMORA_RESOURCES_DIR) + "/" + name, std::ios::binary);
        if (!in) return Response::withStatus(404);
        std::ostringstream body;
        body << in.rdbuf();
        return Response::text(body.str(), 200, name.ends_with(".ogv") ? "video/ogg" : "video/webm");
    });
}

}  // namespace velmora::test
