#include "engine/textures/CCTextureCache.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/base/CCConfiguration.h"
#include "engine/base/CCDirector.h"
#include "engine/base/CCFileUtils.h"
#include "engine/view/EAGLView.h"
#include "platform/bundle/Bundle.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace {

std::mutex gSharedLock;
CCTextureCache* gSharedCache = nullptr;  // the shared reference; cleared by purge
CCTextureCache::SharedContextFactory gContextFactory;

std::unique_ptr<eagl::SharedContext> viewSharedContext() {
    EAGLView* view = CCDirector::sharedDirector()->openGLView();
    eagl::GLSurface* surface = view ? view->context() : nullptr;
    return surface ? surface->createSharedContext() : nullptr;
}

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lowercase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The loading threads of every cache. Each is joined: one that has finished
// when the next one starts, the others when the process exits. The exit
// handler is registered when the first thread starts, once the GL driver is
// loaded (the shared context is made first), so it runs before the driver's
// own exit handlers and before the static objects made so far are destroyed:
// no loader still runs while the process ends.
ns::ThreadGroup& loaders() {
    static ns::ThreadGroup* threads = [] {
        auto* group = new ns::ThreadGroup("CCTextureCache loader");  // lives for the process
        std::atexit([] { loaders().joinAll(); });
        return group;
    }();
    return *threads;
}

}  // namespace

// ---- CCAsyncObject ----------------------------------------------------------------------------

bool CCAsyncObject::init(ns::SEL_O selector, ns::Object* target, std::string data) {
    selector_ = selector;
    target_ = target;
    data_ = std::move(data);
    return true;
}

// ---- the shared instance ----------------------------------------------------------------------

CCTextureCache::CCTextureCache() {
    NS_ASSERT(gSharedCache == nullptr, "Attempted to allocate a second instance of a singleton.");
}

CCTextureCache::~CCTextureCache() {
    std::lock_guard guard(gSharedLock);
    if (gSharedCache == this) gSharedCache = nullptr;
}

bool CCTextureCache::init() { return true; }

CCTextureCache* CCTextureCache::sharedTextureCache() {
    std::lock_guard guard(gSharedLock);
    if (!gSharedCache) {
        auto* cache = new CCTextureCache();
        cache->init();
        gSharedCache = cache;
    }
    return gSharedCache;
}

void CCTextureCache::purgeSharedTextureCache() {
    CCTextureCache* cache;
    {
        std::lock_guard guard(gSharedLock);
        cache = std::exchange(gSharedCache, nullptr);
    }
    // Running loads hold their own references: the cache goes when the
    // last of them has delivered.
    if (cache) cache->release();
}

void CCTextureCache::setSharedContextFactory(SharedContextFactory factory) { gContextFactory = std::move(factory); }

int CCTextureCache::pendingAsyncLoads() const { return pendingLoads_.load(); }

// ---- the dictionary ---------------------------------------------------------------------------

ns::Ref<CCTexture2D> CCTextureCache::lookup(const std::string& key) {
    std::lock_guard guard(dictLock_);
    auto it = textures_.find(key);
    return it == textures_.end() ? nullptr : it->second;
}

CCTexture2D* CCTextureCache::textureForKey(const std::string& key) {
    std::lock_guard guard(dictLock_);
    auto it = textures_.find(key);
    return it == textures_.end() ? nullptr : it->second.get();
}

std::size_t CCTextureCache::textureCount() {
    std::lock_guard guard(dictLock_);
    return textures_.size();
}

ns::Ref<CCTexture2D> CCTextureCache::loadImage(const std::string& path, ns::Bundle* bundle) {
    NS_ASSERT(!path.empty(), "TextureCache: fileimage MUST not be nill");  // sic
    std::lock_guard guard(dictLock_);
    if (auto it = textures_.find(path); it != textures_.end()) return it->second;

    const std::string full = CCFileUtils::fullPathFromRelativePath(path, bundle);
    if (endsWith(lowercase(path), ".pvr")) return addPVRTCImage(full);

    // JPEG and PNG alike: the decoder gives 8-bit RGBA rows; a JPEG is opaque
    // RGB either way, so no PNG round trip is needed.
    std::optional<cg::Image> image = cg::loadImageFile(full);
    if (!image) return nullptr;
    ns::Ref<CCTexture2D> texture =
        ns::adopt(ns::makeWith<CCTexture2D>([&](CCTexture2D* t) { return t->initWithImage(*image); }));
    if (!texture) return nullptr;
    textures_[path] = texture;
    return texture;
}

CCTexture2D* CCTextureCache::addImage(const std::string& path) {
    NS_ASSERT(!path.empty(), "TextureCache: fileimage MUST not be nill");  // sic
    // The dictionary keeps the texture: the caller does not own it.
    ns::Bundle* bundle = path.front() == '/' ? nullptr : CCConfiguration::sharedConfiguration()->loadingBundle();
    return loadImage(path, bundle).get();
}

CCTexture2D* CCTextureCache::addPVRTCImage(const std::string& path) {
    NS_ASSERT(!path.empty(), "TextureCache: fileimage MUST not be nill");  // sic
    std::lock_guard guard(dictLock_);
    if (auto it = textures_.find(path); it != textures_.end()) return it->second.get();
    auto* texture = ns::makeWith<CCTexture2D>([&](CCTexture2D* t) { return t->initWithPVRTCFile(path); });
    if (!texture) return nullptr;
    textures_[path] = texture;
    return ns::autoreleased(texture);
}

CCTexture2D* CCTextureCache::addPVRTCImage(const std::string& path, int bpp, bool hasAlpha, int width) {
    NS_ASSERT(!path.empty(), "TextureCache: fileimage MUST not be nill");  // sic
    NS_ASSERT(bpp == 2 || bpp == 4, "TextureCache: bpp must be either 2 or 4");
    std::lock_guard guard(dictLock_);
    if (auto it = textures_.find(path); it != textures_.end()) return it->second.get();

    std::ifstream in(CCFileUtils::fullPathFromRelativePath(path), std::ios::binary);
    if (!in) return nullptr;
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto* texture =
        ns::makeWith<CCTexture2D>([&](CCTexture2D* t) { return t->initWithPVRTCData(bytes, 0, bpp, hasAlpha, width); });
    if (!texture) return nullptr;
    textures_[path] = texture;
    return ns::autoreleased(texture);
}

CCTexture2D* CCTextureCache::addCGImage(const cg::Image* image, const std::string& key) {
    NS_ASSERT(image != nullptr, "TextureCache: image MUST not be nill");  // sic
    std::lock_guard guard(dictLock_);
    if (!key.empty())
        if (auto it = textures_.find(key); it != textures_.end()) return it->second.get();
    auto* texture = new CCTexture2D();
    if (!texture->initWithImage(*image)) {
        texture->release();
        return nullptr;
    }
    if (!key.empty()) textures_[key] = texture;
    return ns::autoreleased(texture);
}

void CCTextureCache::removeAllTextures() {
    std::map<std::string, ns::Ref<CCTexture2D>> old;
    {
        std::lock_guard guard(dictLock_);
        old.swap(textures_);
    }
    // `old` releases the textures here, outside the lock.
}

void CCTextureCache::removeUnusedTextures() {
    std::vector<ns::Ref<CCTexture2D>> dropped;
    std::lock_guard guard(dictLock_);
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second->retainCount() == 1) {
            dropped.push_back(std::move(it->second));
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void CCTextureCache::removeTexture(CCTexture2D* texture) {
    if (!texture) return;
    ns::Ref<CCTexture2D> keep(texture);  // released after the lock
    std::lock_guard guard(dictLock_);
    std::erase_if(textures_, [texture](const auto& entry) { return entry.second.get() == texture; });
}

void CCTextureCache::removeTextureForKey(const std::string& key) {
    if (key.empty()) return;
    ns::Ref<CCTexture2D> keep;
    std::lock_guard guard(dictLock_);
    if (auto it = textures_.find(key); it != textures_.end()) {
        keep = std::move(it->second);
        textures_.erase(it);
    }
}

std::string CCTextureCache::description() const {
    std::size_t count;
    {
        std::lock_guard guard(dictLock_);
        count = textures_.size();
    }
    return ns::format("<%@ = %@ | num of textures =  %i>", className(), addressString(), int(count));
}

// ---- asynchronous loads -----------------------------------------------------------------------

eagl::SharedContext* CCTextureCache::auxiliaryContext() {
    std::lock_guard guard(contextLock_);
    return auxContext_.get();
}

void CCTextureCache::addImageAsync(const std::string& path, ns::Object* target, ns::SEL_O selector) {
    NS_ASSERT(!path.empty(), "TextureCache: fileimage MUST not be nill");  // sic
    if (ns::Ref<CCTexture2D> texture = lookup(path)) {
        (target->*selector)(texture.get());
        return;
    }

    // The shared context is made here, on the main thread (the director and
    // the windowed surface belong to it), the first time it is needed.
    {
        std::lock_guard guard(contextLock_);
        if (!auxContext_) auxContext_ = gContextFactory ? gContextFactory() : viewSharedContext();
    }

    ns::Ref<CCAsyncObject> request = ns::adopt(ns::make<CCAsyncObject>(selector, target, path));
    // The loading bundle may be replaced, and the one replaced released,
    // while the load runs: the request holds the one it is looked up in.
    if (path.front() != '/') request->bundle_ = CCConfiguration::sharedConfiguration()->loadingBundle();
    {
        std::lock_guard guard(turnLock_);
        request->turn_ = nextTurn_++;
    }
    ++pendingLoads_;
    // The thread holds the cache and the request until it ends.
    loaders().start([cache = ns::Ref<CCTextureCache>(this), request]() mutable {
        cache->addImageWithAsyncObject(request.get());
        request = nullptr;
        // The load counts as pending until the main thread has taken the
        // thread's reference to the cache: the last reference to a purged
        // cache is dropped there, where its textures' GL names can be
        // deleted.
        ns::performOnMainThread([c = std::move(cache)] { --c->pendingLoads_; });
    });
}

void CCTextureCache::addImageWithAsyncObject(CCAsyncObject* request) {
    ns::AutoreleasePool pool;
    {
        std::unique_lock lock(turnLock_);
        turnChanged_.wait(lock, [&] { return servingTurn_ == request->turn_; });
    }
    // The next request's turn comes however this one ends.
    struct TurnDone {
        CCTextureCache* cache;
        ~TurnDone() {
            {
                std::lock_guard lock(cache->turnLock_);
                ++cache->servingTurn_;
            }
            cache->turnChanged_.notify_all();
        }
    } turnDone{this};
    ns::Ref<CCTexture2D> texture;
    try {
        eagl::SharedContext* context = auxiliaryContext();
        if (context && context->makeCurrent()) {
            try {
                texture = loadImage(request->data(), request->bundle_.get());
            } catch (...) {
                texture = nullptr;
            }
            // The main context may use the texture only once it is complete.
            glFinish();
            context->clearCurrent();
        }
    } catch (...) {
        texture = nullptr;
    }

    // Delivered in every case (null on failure), on the main thread.
    // The task takes the only references this thread has to the target and
    // the texture, so both are released on the main thread.
    ns::Ref<ns::Object> target = std::move(request->target_);
    ns::SEL_O selector = request->selector();
    ns::performOnMainThread([target = std::move(target), selector, t = std::move(texture)] {
        (target.get()->*selector)(t.get());
    });
}
