/*
 * Registers, in its constructor, handlers for web-view command paths. Each handler reads string
 * parameters from a query dictionary through text and returns an optional value. Bundle and error
 * handlers replace HTML templates held by PTResources. Sign and validate handlers compare digests
 * that mix kPTClientSecret with the given text. /device/uris/open is bound to a factory of
 * URL-opener operations rather than a handler.
 */
#include "promo/PTWebViewCommandDispatcher.h"

#include "promo/PTJson.h"
#include "promo/PTLog.h"
#include "promo/PTResources.h"
#include "promo/PTTemplating.h"

namespace {
// The text under `key`, or nothing when absent or not text.
std::optional<std::string> text(const PTDictionary& q, std::string_view key) {
    // A value of any other kind counts as absent.
    const PTValue* v = q.find(key);
    if (!v || !v->isString()) return std::nullopt;
    return v->asString();
}
}  // namespace

std::string PTWebViewCommandDispatcher::signApplication(std::string_view code) {
    // /applications/sign and /applications/validate both use this digest, so a signature validates
    // only against the same code.
    return PTStringUtil::b64DigestForString("signature:" + std::string(kPTClientSecret) + ":" + std::string(code));
}

PTWebViewCommandDispatcher::PTWebViewCommandDispatcher(std::shared_ptr<PTOperationData> data)
    : data_(std::move(data)) {
    // The handler holds only a weak reference, so registering it does not keep the operation data
    // alive.
    std::weak_ptr<PTOperationData> weakData = data_;
    setHandler("/bundles/update", [weakData](const PTDictionary& q) -> std::optional<PTValue> {
        auto token = text(q, "token");
        if (!token) return std::nullopt;
        PTResources::setBundlesHtml(PTResources::renderBundlesHtmlTemplate(*token));
        // If the operation data is already gone, the HTML is still updated but the token is not
        // recorded.
        if (auto d = weakData.lock()) d->setBundleToken(*token);
        return std::nullopt;
    });
    setHandler("/bundles/updateHtmlTemplate", [](const PTDictionary& q) -> std::optional<PTValue> {
        if (auto t = text(q, "template")) PTResources::setBundlesHtmlTemplate(*t);
        return std::nullopt;
    });
    setHandler("/bundles/updateBodyTemplate", [](const PTDictionary& q) -> std::optional<PTValue> {
        if (auto t = text(q, "template")) PTResources::setBundlesBodyTemplate(*t);
        return std::nullopt;
    });
    setHandler("/bundles/renderBodyTemplate", [](const PTDictionary&) -> std::optional<PTValue> {
        return PTValue(PTResources::bundlesBodyTemplate());
    });
    setHandler("/templates/render", [](const PTDictionary& q) -> std::optional<PTValue> {
        auto t = text(q, "template");
        if (!t) return std::nullopt;
        PTDictionary context;
        if (auto c = text(q, "context")) {
            auto decoded = PTJsonUtil::decode(*c);
            // JSON that does not decode, or is not an object, leaves the context empty instead of
            // failing the command.
            if (decoded && decoded->isDictionary()) context = decoded->asDictionary();
        }
        auto rendered = PTTemplating::renderTemplate(*t, context);
        // A failed render yields no value.
        return rendered ? std::optional<PTValue>(PTValue(*rendered)) : std::nullopt;
    });
    setHandler("/error/update", [](const PTDictionary& q) -> std::optional<PTValue> {
        if (auto v = text(q, "value")) PTResources::setErrorHtmlTemplate(*v);
        return std::nullopt;
    });
    setHandler("/applications/sign", [](const PTDictionary& q) -> std::optional<PTValue> {
        // A missing code is signed as the empty string.
        return PTValue(signApplication(text(q, "code").value_or("")));
    });
    setHandler("/applications/validate", [](const PTDictionary& q) -> std::optional<PTValue> {
        auto sig = text(q, "signature");
        // A missing signature gives false, not an empty result.
        return PTValue(sig && *sig == signApplication(text(q, "code").value_or("")));
    });
    setHandler("/device/logs/write", [](const PTDictionary&) -> std::optional<PTValue> { return std::nullopt; });
    setHandler("/messages/validate", [](const PTDictionary& q) -> std::optional<PTValue> {
        auto hash = text(q, "hash");
        // Joins the parts in a different order from signApplication: the message, ":", then the
        // secret, with no prefix.
        std::string expected =
            PTStringUtil::b64DigestForString(text(q, "message").value_or("") + ":" + kPTClientSecret);
        return PTValue(hash && *hash == expected);
    });
    // Each call of the factory returns a new operation object.
    setInvocation("/device/uris/open", [] { return std::make_shared<PTURLOpenerCommandOperation>(); });
}
