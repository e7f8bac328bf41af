// CCTextureCache: the process-wide registry of loaded textures, keyed by the
// path string exactly as the caller gave it, so that one image file is
// decoded and uploaded once while it is in use.
//
// Asynchronous loads run on a thread of their own per request, with a second
// OpenGL ES context on the view's share group. The loading threads take
// turns in the order of their requests, so the results reach their targets
// on the main thread in that order. A failed load (missing file, bad image,
// no shared context) delivers null to the target. A relative path is looked
// up in the loading bundle of the time of the request, which the request
// holds. Every loading thread is joined, at the latest when the process
// exits, before the objects it uses are destroyed.
//
// Threads: every operation may be called from the main thread while loads
// run; every access to the dictionary is made under its lock. The shared
// instance lives from the first sharedTextureCache() to
// purgeSharedTextureCache(); running loads keep the purged cache alive until
// they have delivered, while the next sharedTextureCache() already starts a
// new, empty one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/textures/CCTexture2D.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"

namespace cg {
struct Image;
}
namespace eagl {
class SharedContext;
}
namespace ns {
class Bundle;
}

// One asynchronous request: the selector to call on the target with the
// texture, the path, and the bundle a relative path is looked up in.
class CCAsyncObject : public ns::Object {
public:
    bool init(ns::SEL_O selector, ns::Object* target, std::string data);
    ns::SEL_O selector() const { return selector_; }
    ns::Object* target() const { return target_.get(); }
    const std::string& data() const { return data_; }

private:
    friend class CCTextureCache;
    ns::SEL_O selector_ = nullptr;
    ns::Ref<ns::Object> target_;
    std::string data_;
    ns::Ref<ns::Bundle> bundle_;  // the engine's loading bundle when the request was made
    std::uint64_t turn_ = 0;      // the request's place in the loading order
};

class CCTextureCache : public ns::Object {
public:
    // Use sharedTextureCache(); fails "Attempted to allocate a second
    // instance of a singleton." while a shared instance exists.
    CCTextureCache();
    bool init();

    static CCTextureCache* sharedTextureCache();
    // Drops the shared instance (once, however often it is called).
    static void purgeSharedTextureCache();

    // The texture of an image file (".pvr" files through addPVRTCImage with
    // the full path). Null for a missing or undecodable file. The caller does
    // not own the result. An empty path fails "TextureCache: fileimage MUST
    // not be nill".
    CCTexture2D* addImage(const std::string& path);
    // Calls (target->*selector)(texture) on the main thread: at once when the
    // path is cached, otherwise after a load on a thread of its own. Call on
    // the main thread.
    void addImageAsync(const std::string& path, ns::Object* target, ns::SEL_O selector);
    // The body of a loading thread.
    void addImageWithAsyncObject(CCAsyncObject* request);
    // A PVR file, keyed (and read) by the path as given.
    CCTexture2D* addPVRTCImage(const std::string& path);
    // Headerless PVRTC data: one square level 0. bpp must be 2 or 4.
    CCTexture2D* addPVRTCImage(const std::string& path, int bpp, bool hasAlpha, int width);
    // A texture from an image in memory; cached under `key` unless it is
    // empty. Autoreleased.
    CCTexture2D* addCGImage(const cg::Image* image, const std::string& key);

    void removeAllTextures();
    // Removes every texture that nothing but the cache holds.
    void removeUnusedTextures();
    // Removes every key under which the texture is stored; null does nothing.
    void removeTexture(CCTexture2D* texture);
    // Removes that key; an empty key does nothing.
    void removeTextureForKey(const std::string& key);

    // The texture stored under `key` (null if none); the number of entries.
    CCTexture2D* textureForKey(const std::string& key);
    std::size_t textureCount();

    std::string description() const override;

    // Where the loading threads' shared context comes from (called on the
    // main thread at the first asynchronous load of a cache). The default asks
    // the director's view. Null restores the default. For tests.
    using SharedContextFactory = std::function<std::unique_ptr<eagl::SharedContext>()>;
    static void setSharedContextFactory(SharedContextFactory factory);
    // Asynchronous loads of this cache that have not yet finished.
    int pendingAsyncLoads() const;

protected:
    ~CCTextureCache() override;

private:
    ns::Ref<CCTexture2D> lookup(const std::string& key);
    // A relative path is looked up in `bundle`.
    ns::Ref<CCTexture2D> loadImage(const std::string& path, ns::Bundle* bundle);
    eagl::SharedContext* auxiliaryContext();

    std::map<std::string, ns::Ref<CCTexture2D>> textures_;
    mutable std::recursive_mutex dictLock_;

    // The loading threads take turns in request order.
    std::mutex turnLock_;
    std::condition_variable turnChanged_;
    std::uint64_t nextTurn_ = 0;
    std::uint64_t servingTurn_ = 0;
    std::atomic<int> pendingLoads_{0};

    std::mutex contextLock_;  // guards auxContext_
    std::unique_ptr<eagl::SharedContext> auxContext_;
};
