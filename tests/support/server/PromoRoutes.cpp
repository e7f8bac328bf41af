/*
 * Serves a promoter for tests: a launch page that hands the client three globals (a bootstrap
 * script, a command list and a hash over both plus the shared secret) and a generic service page.
 * A test changes the behaviour through setControls, which swaps the Controls value under the
 * mutex. Each launch request copies that value once, so one response never mixes two settings.
 * b64Sha1 computes the hash the client is expected to verify, and bootstrapScript builds the page
 * runtime the client fills in and runs.
 */
#include "PromoRoutes.h"

#include <openssl/sha.h>

namespace velmora::test {

namespace {
// A JavaScript string literal of the text, safe inside a <script>.
std::string jsString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            case '&': out += "\\u0026"; break;
            case '\'': out += "\\u0027"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

const char* kPageStyle =
    "<style>html,body{margin:0;height:100%;font-family:sans-serif;background:#2b2b2b;color:#eee}"
    ".bar{height:39px;background:linear-gradient(#8a8a8a,#5a5a5a);display:flex;align-items:center}"
    ".dismiss_button{margin:0 8px;height:27px;padding:0 12px;border-radius:5px;border:1px solid #333;"
    "background:linear-gradient(#6a6a6a,#3a3a3a);color:#fff;font-weight:bold}"
    "h1{font-size:18px;margin:12px 16px}ol{margin:0 16px;padding-left:24px}li{margin:8px 0}</style>";
}  // namespace

std::string PromoRoutes::b64Sha1(std::string_view text) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    // The web-safe alphabet, where - and _ stand for 62 and 63.
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    // Feeds 8 bits at a time and emits each full 6-bit group. Only the low bits of `bits` are
    // read, so high bits shifted out do not matter. The 20-byte digest is 160 bits, and 26
    // characters use 156 of them.
    for (unsigned char b : d) {
        bits = (bits << 8) | b;
        count += 8;
        while (count >= 6) {
            out += abc[(bits >> (count - 6)) & 63];
            count -= 6;
        }
    }
    // The 4 remaining bits get two zero bits appended and become the 27th character; no "="
    // padding follows.
    if (count > 0) out += abc[(bits << (6 - count)) & 63];
    return out;
}

std::string PromoRoutes::bootstrapScript(bool silent) {
    // Rendered by the client: [[ hash_fn ]], [[ secret ]], [[ hash_count ]].
    std::string s =
        "(function(){var core={counter:[[ hash_count ]],secret:[[ secret | json_encode ]],hash:[[ hash_fn ]],"
        "calls:{},next:0};"
        "core.generate=function(){var v=core.hash(core.counter+':'+core.secret);core.counter++;return v;};"
        "core.stringify=function(v){return JSON.stringify(v);};"
        "core.dispatch=function(path,params,callback){var q='?_client_hash='+encodeURIComponent(core.generate());"
        "params=params||{};for(var k in params)q+='&'+encodeURIComponent(k)+'='+encodeURIComponent(params[k]);"
        "if(callback){var name='c'+(core.next++);"
        "core.calls[name]=function(hash,result){delete core.calls[name];core.counter++;callback(result);};"
        "q+='&callback=portalis.core.calls.'+name;}"
        "var f=document.createElement('iframe');f.style.display='none';f.src='portalis+sdk://dispatch'+path+q;"
        "document.documentElement.appendChild(f);"
        "setTimeout(function(){f.parentNode&&f.parentNode.removeChild(f);},2000);};"
        "core.modules={};"
        "core.notify=function(){core.dispatch('/services/request',{},core.handle);};"
        "core.handle=function(r){if(!r)return;"
        "if(r.type==='request'){var f=document.createElement('iframe');f.id='service';"
        "f.style.cssText='position:fixed;left:0;top:0;width:100%;height:100%;border:0;background:#2b2b2b';"
        "f.onload=function(){core.dispatch('/services/loaded',{});};f.src=r.url;document.body.appendChild(f);return;}"
        "(r.commands||[]).forEach(function(c){var name=c[0],args=c[1]||{};"
        "if(name==='bundles.load'){core.dispatch('/bundles/renderBodyTemplate',{},function(body){"
        "document.body.innerHTML=body||'';core.dispatch('/services/loaded',{});});return;}"
        "var dot=name.lastIndexOf('.'),mod=name.slice(0,dot),verb=name.slice(dot+1);"
        "if(verb==='install'){try{core.modules[mod]=eval(args.code);}catch(e){"
        "core.dispatch('/services/failed',{message:String(e)});}return;}"
        "if(verb==='load'&&core.modules[mod]){core.modules[mod].initialize(function(m){"
        "m.load(function(res){core.dispatch(res&&res.success?'/services/loaded':'/services/failed',"
        "{message:'error screen'});},args);});}});};"
        "window.portalis={core:core};";
    // A silent script never reports /services/loaded by itself, though it still acts on later
    // commands.
    if (!silent) s += "core.dispatch('/services/loaded',{});";
    return s + "})();";
}

PromoRoutes::PromoRoutes(TestServer& server) {
    auto state = state_;
    server.route("/api/v2/launch/*", [state](const Request& request) {
        Controls c;
        {
            std::lock_guard lock(state->mutex);
            // Copied under the lock and used unlocked, so a setControls during this response does
            // not affect it.
            c = state->controls;
        }
        // With emptyGlobals all three globals are empty strings. Otherwise commands is an empty
        // JSON list, and the hash covers script, commands and kSharedSecret joined by colons.
        std::string script = c.emptyGlobals ? "" : bootstrapScript(c.silent);
        std::string commands = c.emptyGlobals ? "" : "[]";
        std::string hash = c.emptyGlobals ? "" : b64Sha1(script + ":" + commands + ":" + kSharedSecret);
        // Hashes different text, so the result cannot match; combined with emptyGlobals, the hash
        // global is no longer empty.
        if (c.wrongHash) hash = b64Sha1("not " + hash);
        std::string page = "<html><head><script>window.bootstrapScript=" + jsString(script) +
                           ";window.bootstrapCommands=" + jsString(commands) + ";window.bootstrapHash=" +
                           jsString(hash) + ";</script></head><body style='background:transparent'></body></html>";
        // The endless response takes precedence and carries neither delay nor stall.
        if (c.endlessLaunch) {
            Response endless = Response::text("<p>more and more of the page</p>\n", 200, "text/html; charset=utf-8");
            endless.endless = true;
            return endless;
        }
        Response r = Response::text(page, 200, "text/html; charset=utf-8");
        r.delay = c.delay;
        r.stall = c.stall;
        return r;
    });
    server.route("/api/v2/services/*", [state](const Request& request) {
        bool refuse;
        {
            std::lock_guard lock(state->mutex);
            refuse = state->controls.refuseServicePage;
        }
        // A refused service page answers 500 before the path is read.
        if (refuse) return Response::withStatus(500);
        // "/api/v2/services/charts/" gives "charts" once the one trailing slash is dropped.
        std::string name = request.path.substr(std::string("/api/v2/services/").size());
        if (!name.empty() && name.back() == '/') name.pop_back();
        // The button reports /services/dismiss through the parent page's portalis.core, which the
        // bootstrap script installs.
        std::string page =
            std::string("<html><head><meta name='viewport' content='width=device-width'/>") + kPageStyle +
            "</head><body><div class='bar'><button id='dismiss_button' class='dismiss_button' "
            "onclick=\"parent.portalis.core.dispatch('/services/dismiss',{})\">Back To Game</button></div>"
            "<h1>Top games: " + name + "</h1><ol><li>Harbour Pilot</li><li>Night Freight</li>"
            "<li>Runway Rush</li></ol></body></html>";
        return Response::text(page, 200, "text/html; charset=utf-8");
    });
}

void PromoRoutes::setControls(Controls controls) {
    std::lock_guard lock(state_->mutex);
    state_->controls = controls;
}

}  // namespace velmora::test
