#include "promo/client/PTBootstrap.h"

#include "platform/bundle/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "promo/PTLog.h"
#include "promo/PTResources.h"
#include "promo/PTTemplating.h"

void PTWebViewOperation::authorizeQuery(PTDictionary& query) const {
    auto data = view_->data();
    PTQuerySigner::authorizeQuery(query, data ? data->signingData() : PTSigningData{});
}

void PTWebViewOperation::listen() {
    view_->pushDelegate(std::dynamic_pointer_cast<PTWebViewLoadListener>(shared_from_this()));
}

void PTWebViewOperation::stopListening() { view_->removeDelegate(this); }

void PTWebViewOperation::scheduleTimeout(double seconds, std::function<void()> fire) {
    std::weak_ptr weak = shared_from_this();
    ns::RunLoop::main().perform([weak, seconds, fire = std::move(fire)] {
        ns::Timer::scheduledTimer(
            seconds,
            [weak, fire](ns::Timer*) {
                if (auto self = weak.lock()) fire();
            },
            false);
    });
}

// --- waiting for the first request ---

void PTPageWantedOperation::start() {
    PTConcurrentOperation::start();
    std::weak_ptr weak = std::static_pointer_cast<PTPageWantedOperation>(shared_from_this());
    view_->whenPageWanted([weak] {
        if (auto self = weak.lock()) self->stop();
    });
}

// --- the bundles page ---

void PTStaticHtmlOperation::start() {
    PTConcurrentOperation::start();
    listen();
    view()->loadHTMLString(PTResources::bundlesHtml(), "");
}

void PTStaticHtmlOperation::webViewDidFinishLoad() {
    std::string token = view()->stringByRequestingBundleToken();
    if (auto data = view()->data(); data && !token.empty()) data->setBundleToken(token);
    stop();
}

void PTStaticHtmlOperation::webViewDidFailLoadWithError(const web::Error& error) {
    PTLogError("Static HTML failed with error: %@", error.description);
    stop();
}

void PTStaticHtmlOperation::stop() {
    if (stopped_.exchange(true)) return;
    stopListening();
    PTConcurrentOperation::stop();
}

// --- the launch page ---

const std::string& PTBootstrapOperation::hashFunctionText() {
    // SHA-1 of the UTF-8 text (CR LF read as LF), as 40 lower-case hex digits.
    static const std::string s =
        "function(s){function r(x,n){return (x<<n)|(x>>>(32-n));}"
        "s=unescape(encodeURIComponent(String(s).replace(/\\r\\n/g,'\\n')));"
        "var w=[],i,j,l=s.length,H=[0x67452301,0xEFCDAB89,0x98BADCFE,0x10325476,0xC3D2E1F0];"
        "for(i=0;i<l;i++)w[i>>2]|=(s.charCodeAt(i)&255)<<(24-(i%4)*8);"
        "w[l>>2]|=0x80<<(24-(l%4)*8);w[(((l+8)>>6)<<4)+15]=l*8;"
        "for(i=0;i<w.length;i+=16){var a=H[0],b=H[1],c=H[2],d=H[3],e=H[4],W=[];"
        "for(j=0;j<80;j++){W[j]=j<16?(w[i+j]|0):r(W[j-3]^W[j-8]^W[j-14]^W[j-16],1);"
        "var t=(r(a,5)+e+W[j]+(j<20?((b&c)|(~b&d))+0x5A827999:j<40?(b^c^d)+0x6ED9EBA1:"
        "j<60?((b&c)|(b&d)|(c&d))+0x8F1BBCDC:(b^c^d)+0xCA62C1D6))|0;"
        "e=d;d=c;c=r(b,30);b=a;a=t;}"
        "H[0]=(H[0]+a)|0;H[1]=(H[1]+b)|0;H[2]=(H[2]+c)|0;H[3]=(H[3]+d)|0;H[4]=(H[4]+e)|0;}"
        "var o='';for(i=0;i<5;i++)for(j=7;j>=0;j--)o+=((H[i]>>>(j*4))&15).toString(16);return o;}";
    return s;
}

const std::string& PTBootstrapOperation::errorPageFrame() {
    static const std::string s =
        "<html><head><meta name='viewport' content='initial-scale=1.0; maximum-scale=1.0; user-scalable=0;' />"
        "</head><body style='width:100%'></body></html>";
    return s;
}

const std::string& PTBootstrapOperation::errorBootstrapScript() {
    // Each dispatch goes through its own hidden frame, so that a quick
    // second one never replaces the first.
    static const std::string s =
        "(function(){var sdk={counter:[[ hash_count ]],secret:[[ secret | json_encode ]],hash:[[ hash_fn ]],"
        "generate:function(){var v=this.hash(this.counter+':'+this.secret);this.counter++;return v;},"
        "dispatch:function(path,params){var q='?_client_hash='+encodeURIComponent(this.generate());"
        "params=params||{};for(var k in params)q+='&'+encodeURIComponent(k)+'='+encodeURIComponent(params[k]);"
        "setTimeout(function(){var f=document.createElement('iframe');f.style.display='none';"
        "f.src='portalis+sdk://dispatch'+path+q;document.documentElement.appendChild(f);"
        "setTimeout(function(){f.parentNode&&f.parentNode.removeChild(f);},2000);},1);}};"
        "sdk.dispatch('/webview/setBackgroundColor',{});"
        "document.body.innerHTML='';"
        "var html=[[ error_html | json_encode ]];"
        "function put(){document.body.innerHTML=html;"
        "if(!document.body.innerHTML){setTimeout(put,50);return;}"
        "var b=document.getElementById('dismiss_button');"
        "if(b)b.onclick=function(){sdk.dispatch('/services/dismiss',{});return false;};"
        "sdk.dispatch('/services/loaded',{});}"
        "setTimeout(put,0);})();";
    return s;
}

std::string PTBootstrapOperation::launchURL(const PTDictionary& signedQuery) {
    return PTResources::apiBaseURL() + "/launch/?" + PTStringUtil::stringWithQuery(signedQuery);
}

bool PTBootstrapOperation::failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

void PTBootstrapOperation::start() {
    PTConcurrentOperation::start();
    listen();
    auto d = view()->dispatcher();
    std::weak_ptr<PTBootstrapOperation> weak = std::static_pointer_cast<PTBootstrapOperation>(shared_from_this());
    d->setHandler("/services/loaded", [weak](const PTDictionary& q) -> std::optional<PTValue> {
        if (auto self = weak.lock()) return self->sdkServicesLoaded(q);
        return std::nullopt;
    });
    d->setHandler("/services/failed", [weak](const PTDictionary& q) -> std::optional<PTValue> {
        if (auto self = weak.lock()) return self->sdkServicesFailed(q);
        return std::nullopt;
    });
    auto data = view()->data();
    if (!data || data->publisherToken().empty()) {
        PTLogError("Couldn't bootstrap without publisher token.");
        stop();
        return;
    }
    if (!data->bundleToken()) {
        PTLogError("Couldn't bootstrap without bundle token.");
        stop();
        return;
    }
    armTimeout();
    PTDictionary query;
    authorizeQuery(query);
    query.set("hardware", PTValue(PTDeviceType::currentDeviceType().name()));
    query.set("sysname", PTValue(ns::device::systemName()));
    query.set("sysver", PTValue(ns::device::systemVersion()));
    view()->loadRequest(
        {.url = launchURL(query), .cachePolicy = web::CachePolicy::ReloadIgnoringCache, .timeout = kLaunchTimeout});
}

void PTBootstrapOperation::webViewDidFinishLoad() {
    bool errorPageLoaded = false;
    {
        std::lock_guard lock(mutex_);
        if (failed_) {
            // The error page's own page; a later load changes nothing.
            if (errorPage_ != ErrorPage::Asked) return;
            errorPage_ = ErrorPage::Up;
            errorPageLoaded = true;
        }
    }
    if (errorPageLoaded) {
        writeErrorPage();
        return;
    }
    std::string script = view()->stringByRequestingBootstrapScript();
    std::string commands = view()->stringByRequestingBootstrapCommands();
    std::string hash = view()->stringByRequestingBootstrapHash();
    if (script.empty() || commands.empty() || hash.empty()) {
        PTLogError("Unrecognized bootstrap response from server.");
        failBootstrap();
        return;
    }
    if (hash != PTStringUtil::b64DigestForString(script + ":" + commands + ":" + kPTClientSecret)) {
        PTLogError("Unauthorized bootstrap components detected.");
        stop();
        return;
    }
    loadBootstrapTemplate(script, PTDictionary{{"commands", PTValue(commands)}});
}

void PTBootstrapOperation::webViewDidFailLoadWithError(const web::Error& error) {
    // A load the error page's own replaced (the page it was loading into
    // has gone, so this comes only from the error page's own).
    if (failed() && error.code == web::URLErrorCancelled) return;
    if (!failed()) PTLogError("Bootstrap HTML failed to load: %@", error.description);
    failBootstrap();  // the error page, or, when it failed itself, the end
}

void PTBootstrapOperation::loadBootstrapTemplate(const std::string& scriptTemplate, const PTDictionary& extras) {
    auto d = view()->dispatcher();
    PTDictionary context{{"hash_fn", PTValue(hashFunctionText())},
                         {"secret", PTValue(d->clientSecret())},
                         {"hash_count", PTValue(d->counter())}};
    for (const auto& [k, v] : extras) context.set(k, v);
    auto script = PTTemplating::renderTemplate(scriptTemplate, context);
    view()->runClientBootstrapJavaScript(script.value_or(""));
}

void PTBootstrapOperation::failBootstrap() {
    {
        std::lock_guard lock(mutex_);
        if (failed_) {
            // The error page failed too: neither flag.
            stop();
            return;
        }
        failed_ = true;
        errorPage_ = ErrorPage::Asked;
    }
    armTimeout();
    // The error page goes into a new page of its own, never into what the
    // launch left: a launch page ended past its memory limit has no process
    // to run a script in, one whose network process was ended takes no
    // load any more, and a launch page's own scripts may still run. The
    // error bootstrap script runs once the new page has loaded.
    view()->replaceWebView();
    view()->loadHTMLString(errorPageFrame(), "");
}

void PTBootstrapOperation::writeErrorPage() {
    auto page = PTTemplating::renderTemplate(
        PTResources::errorHtmlTemplate(),
        PTDictionary{{"error_message", PTValue("We couldn't reach Portalis. Please try again with an active internet "
                                               "connection.")}});
    loadBootstrapTemplate(errorBootstrapScript(), PTDictionary{{"error_html", PTValue(page.value_or(""))}});
}

std::optional<PTValue> PTBootstrapOperation::sdkServicesLoaded(const PTDictionary&) {
    if (auto data = view()->data()) {
        if (failed())
            data->setErrorBootstrapped(true);
        else
            data->setBootstrapped(true);
    }
    stop();
    return PTValue(true);
}

std::optional<PTValue> PTBootstrapOperation::sdkServicesFailed(const PTDictionary& query) {
    const PTValue* m = query.find("message");
    std::string message = m ? m->description() : "(null)";
    if (failed())
        PTLogError("Failure running 'error bootstrap' commands: %@", message);
    else
        PTLogError("Failure running bootstrap commands: %@", message);
    failBootstrap();
    return std::nullopt;
}

void PTBootstrapOperation::armTimeout() {
    unsigned serial;
    {
        std::lock_guard lock(mutex_);
        serial = ++stepSerial_;
    }
    scheduleTimeout(kStepTimeout, [this, serial] { stepTimedOut(serial); });
}

void PTBootstrapOperation::stepTimedOut(unsigned serial) {
    {
        std::lock_guard lock(mutex_);
        if (serial != stepSerial_ || stopped_) return;
    }
    PTLogError("Bootstrap page did not report in time.");
    // The error page, or the end when it was already asked for. A launch
    // page still on its way is stopped before anything of the error page
    // begins, with the page it was loading into (replaceWebView): arriving
    // at last, it would replace the error page, and it keeps its
    // connection until then.
    failBootstrap();
}

void PTBootstrapOperation::stop() {
    if (stopped_.exchange(true)) return;
    auto d = view()->dispatcher();
    d->removeListenerForPath("/services/failed");
    d->removeListenerForPath("/services/loaded");
    stopListening();
    PTConcurrentOperation::stop();
}
