// CCTextureCache: keys, removal and purge semantics, and asynchronous loads
// delivered on the main thread.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>

#include <jpeglib.h>
#include <unistd.h>

#include "platform/bundle/Bundle.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Thread.h"
#include "texture_support.h"

namespace {

// Records every delivery: the texture (retained) and whether it came on the
// main thread.
class Receiver : public ns::Object {
public:
    bool init() { return true; }
    void loaded(ns::Object* texture) {
        textures.emplace_back(static_cast<CCTexture2D*>(texture));
        onMain.push_back(ns::isMainThread());
    }
    std::vector<ns::Ref<CCTexture2D>> textures;
    std::vector<bool> onMain;
};

class FailingContext : public eagl::SharedContext {
public:
    bool makeCurrent() override { return false; }
    void clearCurrent() override {}
};

// A real shared context that waits for the test's go before becoming current.
class GatedContext : public eagl::SharedContext {
public:
    GatedContext(std::unique_ptr<eagl::SharedContext> inner, std::shared_future<void> go)
        : inner_(std::move(inner)), go_(std::move(go)) {}
    bool makeCurrent() override {
        go_.wait();
        return inner_->makeCurrent();
    }
    void clearCurrent() override { inner_->clearCurrent(); }

private:
    std::unique_ptr<eagl::SharedContext> inner_;
    std::shared_future<void> go_;
};

// A baseline JPEG of one colour (libjpeg, quality 100).
std::vector<std::uint8_t> solidJPEG(unsigned w, unsigned h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(std::size_t(w) * 3);
    for (unsigned x = 0; x < w; ++x) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
    while (c.next_scanline < h) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

}  // namespace

class EngineTextureCache : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        receiver_ = ns::adopt(ns::make<Receiver>());
    }
    void TearDown() override {
        receiver_ = nullptr;
        TextureTest::TearDown();
    }
    CCTextureCache* cache() { return CCTextureCache::sharedTextureCache(); }
    std::string png(const std::string& name, unsigned w = 4, unsigned h = 4) {
        return writePNG(name, solidImage(w, h, {255, 0, 0, 255}, cg::AlphaInfo::None));
    }
    void loadAsync(const std::string& path) { cache()->addImageAsync(path, receiver_, NS_SEL(Receiver::loaded)); }
    bool waitForDeliveries(std::size_t n) {
        return runMainUntil([&] { return receiver_->textures.size() >= n; });
    }
    ns::Ref<Receiver> receiver_;
};

TEST_F(EngineTextureCache, SamePathGivesTheSameTextureDecodedOnce) {
    std::string path = png("objects.png", 100, 60);
    CCTexture2D* t = cache()->addImage(path);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixelsWide(), 128u);
    std::filesystem::remove(path);  // a second decode would fail now
    EXPECT_EQ(cache()->addImage(path), t);
    EXPECT_EQ(cache()->textureCount(), 1u);
    EXPECT_EQ(t->retainCount(), 1u);  // the cache's reference only
}

// A JPEG is an opaque picture: the default format without premultiplication.
TEST_F(EngineTextureCache, JPEGFilesLoadOpaque) {
    std::string path = writeBytes("photo.JPG", solidJPEG(16, 8, 40, 120, 200));
    CCTexture2D* t = cache()->addImage(path);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
    EXPECT_FALSE(t->hasPremultipliedAlpha());
    EXPECT_EQ(t->pixelsWide(), 16u);
    EXPECT_EQ(t->pixelsHigh(), 8u);
    beginFrame();
    t->drawInRect(CGRectMake(0, 0, 16, 8));
    Frame f(view_);
    auto p = f.atGL(8, 4);
    EXPECT_NEAR(p[0], 40, 3);
    EXPECT_NEAR(p[1], 120, 3);
    EXPECT_NEAR(p[2], 200, 3);
}

TEST_F(EngineTextureCache, KeysAreThePathsExactlyAsGiven) {
    std::string path = png("a.png");
    std::string other = (dir_ / "." / "a.png").string();
    CCTexture2D* t1 = cache()->addImage(path);
    CCTexture2D* t2 = cache()->addImage(other);
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t2, nullptr);
    EXPECT_NE(t1, t2);
    EXPECT_EQ(cache()->textureForKey(path), t1);
    EXPECT_EQ(cache()->textureForKey(other), t2);
    EXPECT_EQ(cache()->description(), "<CCTextureCache = " + cache()->addressString() + " | num of textures =  2>");
}

TEST_F(EngineTextureCache, RelativePathsAreFoundInTheLoadingBundleAndKeyedAsGiven) {
    png("sprite.png", 8, 8);
    CCConfiguration* config = CCConfiguration::sharedConfiguration();
    ns::Bundle* old = config->loadingBundle();
    ns::Bundle* bundle = ns::Bundle::bundleWithPath(dir_.string());
    ASSERT_NE(bundle, nullptr);
    config->setLoadingBundle(bundle);
    CCTexture2D* t = cache()->addImage("sprite.png");
    config->setLoadingBundle(old);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(cache()->textureForKey("sprite.png"), t);
    EXPECT_EQ(cache()->textureForKey((dir_ / "sprite.png").string()), nullptr);
}

TEST_F(EngineTextureCache, MissingOrBadFilesGiveNilAndCacheNothing) {
    EXPECT_EQ(cache()->addImage((dir_ / "missing.png").string()), nullptr);
    std::string bad = writeBytes("bad.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    EXPECT_EQ(cache()->addImage(bad), nullptr);
    std::string notImage = writeBytes("text.png", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(cache()->addImage(notImage), nullptr);
    EXPECT_EQ(cache()->textureCount(), 0u);
    EXPECT_CC_ASSERT(cache()->addImage(""), "TextureCache: fileimage MUST not be nill");
    EXPECT_CC_ASSERT(cache()->addImageAsync("", receiver_, NS_SEL(Receiver::loaded)),
                     "TextureCache: fileimage MUST not be nill");
    EXPECT_CC_ASSERT(cache()->addCGImage(nullptr, "k"), "TextureCache: image MUST not be nill");
}

TEST_F(EngineTextureCache, RemovalsDropOnlyWhatTheyName) {
    std::string a = png("a.png"), b = png("b.png"), c = png("c.png");
    ns::Ref<CCTexture2D> held = cache()->addImage(a);  // a sprite still uses it
    CCTexture2D* tb = cache()->addImage(b);
    ASSERT_NE(tb, nullptr);
    cache()->addImage(c);

    cache()->removeUnusedTextures();
    EXPECT_EQ(cache()->textureForKey(a), held.get());
    EXPECT_EQ(cache()->textureForKey(b), nullptr);
    EXPECT_EQ(cache()->textureForKey(c), nullptr);

    cache()->removeTexture(held);
    EXPECT_EQ(cache()->textureCount(), 0u);
    EXPECT_EQ(held->retainCount(), 1u);  // still usable by its holder
    cache()->removeTexture(nullptr);

    cache()->addImage(b);
    cache()->addImage(c);
    cache()->removeTextureForKey(b);
    cache()->removeTextureForKey("");
    cache()->removeTextureForKey("no such key");
    EXPECT_EQ(cache()->textureCount(), 1u);
    cache()->removeAllTextures();
    EXPECT_EQ(cache()->textureCount(), 0u);
}

TEST_F(EngineTextureCache, ImagesInMemoryAreCachedOnlyUnderAKey) {
    cg::Image img = solidImage(3, 3, {1, 2, 3, 255}, cg::AlphaInfo::None);
    CCTexture2D* keyed = cache()->addCGImage(&img, "generated");
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(cache()->addCGImage(&img, "generated"), keyed);
    EXPECT_EQ(keyed->retainCount(), 2u);  // the cache and the autorelease pool
    CCTexture2D* loose = cache()->addCGImage(&img, "");
    ASSERT_NE(loose, nullptr);
    EXPECT_NE(loose, keyed);
    EXPECT_EQ(cache()->textureCount(), 1u);
}

TEST_F(EngineTextureCache, PurgeStartsANewEmptyCacheOnce) {
    CCTextureCache* first = cache();
    cache()->addImage(png("a.png"));
    EXPECT_CC_ASSERT((void)ns::make<CCTextureCache>(), "Attempted to allocate a second instance of a singleton.");
    CCTextureCache::purgeSharedTextureCache();
    CCTextureCache::purgeSharedTextureCache();  // nothing left to release
    CCTextureCache* second = cache();
    EXPECT_EQ(second->textureCount(), 0u);
    EXPECT_EQ(second, CCTextureCache::sharedTextureCache());
    (void)first;
}

// ---- asynchronous loads -----------------------------------------------------------------------

TEST_F(EngineTextureCache, CachedPathIsDeliveredAtOnce) {
    std::string path = png("a.png");
    CCTexture2D* t = cache()->addImage(path);
    loadAsync(path);
    ASSERT_EQ(receiver_->textures.size(), 1u);  // before the call returned
    EXPECT_EQ(receiver_->textures[0].get(), t);
    EXPECT_TRUE(receiver_->onMain[0]);
}

TEST_F(EngineTextureCache, LoadsAreDeliveredOnTheMainThreadInRequestOrder) {
    std::string a = png("a.png", 16, 16), b = png("b.png", 32, 8), c = png("c.png", 2, 2);
    // The loads wait until every request is made, so that none is cached yet.
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    eagl::GLSurface* surface = view_->context();
    CCTextureCache::setSharedContextFactory(
        [surface, gate] { return std::make_unique<GatedContext>(surface->createSharedContext(), gate); });
    loadAsync(a);
    loadAsync((dir_ / "missing.png").string());
    loadAsync(b);
    loadAsync(a);  // a second request for the same file: the same texture
    loadAsync(c);
    go.set_value();
    EXPECT_TRUE(receiver_->textures.empty());  // nothing before the main loop runs
    ASSERT_TRUE(waitForDeliveries(5));
    ASSERT_EQ(receiver_->textures.size(), 5u);
    ASSERT_NE(receiver_->textures[0], nullptr);
    EXPECT_EQ(receiver_->textures[0]->pixelsWide(), 16u);
    EXPECT_EQ(receiver_->textures[1], nullptr);
    ASSERT_NE(receiver_->textures[2], nullptr);
    EXPECT_EQ(receiver_->textures[2]->pixelsWide(), 32u);
    EXPECT_EQ(receiver_->textures[3], receiver_->textures[0]);
    ASSERT_NE(receiver_->textures[4], nullptr);
    EXPECT_EQ(receiver_->textures[4]->pixelsWide(), 2u);
    for (bool main : receiver_->onMain) EXPECT_TRUE(main);
    EXPECT_EQ(cache()->textureForKey(b), receiver_->textures[2].get());
    EXPECT_EQ(cache()->textureCount(), 3u);
}

// A texture made on the loading thread's context is complete and usable by
// the view's context.
TEST_F(EngineTextureCache, AsyncTextureDrawsOnTheMainContext) {
    cg::Image img = solidImage(4, 4, {30, 60, 90, 255}, cg::AlphaInfo::None);
    std::string path = writePNG("solid.png", img);
    loadAsync(path);
    ASSERT_TRUE(waitForDeliveries(1));
    ASSERT_NE(receiver_->textures[0], nullptr);
    beginFrame();
    receiver_->textures[0]->drawInRect(CGRectMake(5, 5, 4, 4));
    Frame f(view_);
    EXPECT_EQ(rgb(f.atGL(6, 6)), "30,60,90");
}

TEST_F(EngineTextureCache, TargetGetsNilWhenTheLoaderHasNoContext) {
    std::string path = png("a.png");
    CCTextureCache::setSharedContextFactory([] { return std::make_unique<FailingContext>(); });
    loadAsync(path);
    ASSERT_TRUE(waitForDeliveries(1));
    EXPECT_EQ(receiver_->textures[0], nullptr);
    EXPECT_TRUE(receiver_->onMain[0]);
    EXPECT_EQ(cache()->textureCount(), 0u);

    CCTextureCache::purgeSharedTextureCache();
    CCTextureCache::setSharedContextFactory([] { return std::unique_ptr<eagl::SharedContext>(); });
    loadAsync(path);
    ASSERT_TRUE(waitForDeliveries(2));
    EXPECT_EQ(receiver_->textures[1], nullptr);
}

// Purging (twice) while a load runs: the running load keeps its cache until
// it has delivered, the next sharedTextureCache() is a new one, and nothing
// is released twice.
TEST_F(EngineTextureCache, PurgeWhileALoadRunsReleasesOnce) {
    std::string path = png("a.png");
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    eagl::GLSurface* surface = view_->context();
    CCTextureCache::setSharedContextFactory(
        [surface, gate] { return std::make_unique<GatedContext>(surface->createSharedContext(), gate); });

    ns::Ref<CCTextureCache> old = cache();
    loadAsync(path);
    CCTextureCache::purgeSharedTextureCache();
    CCTextureCache::purgeSharedTextureCache();
    EXPECT_NE(cache(), old.get());
    EXPECT_EQ(old->pendingAsyncLoads(), 1);

    go.set_value();
    ASSERT_TRUE(waitForDeliveries(1));
    waitForLoads(old);
    ASSERT_NE(receiver_->textures[0], nullptr);
    EXPECT_EQ(old->textureForKey(path), receiver_->textures[0].get());
    EXPECT_EQ(cache()->textureForKey(path), nullptr);
    EXPECT_EQ(old->retainCount(), 1u);  // the loader's reference is gone; ours is the last
}

// The main thread looks up and removes while loading threads insert.
TEST_F(EngineTextureCache, MainThreadRemovalsWhileLoadsRun) {
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) paths.push_back(png("p" + std::to_string(i) + ".png", 64, 64));
    for (const std::string& p : paths) loadAsync(p);
    std::size_t spins = 0;
    ASSERT_TRUE(runMainUntil([&] {
        ++spins;
        cache()->removeUnusedTextures();
        cache()->textureForKey(paths[spins % paths.size()]);
        if (spins % 3 == 0) cache()->removeAllTextures();
        return receiver_->textures.size() >= paths.size();
    }));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        ASSERT_NE(receiver_->textures[i], nullptr) << i;
        EXPECT_EQ(receiver_->textures[i]->pixelsWide(), 64u);
    }
}

// A relative path is looked up in the loading bundle of the time of the
// request: the engine may load from another bundle, and let the first one
// go, while the load still waits for its turn.
TEST_F(EngineTextureCache, AnAsyncLoadKeepsTheBundleOfItsRequest) {
    std::filesystem::create_directories(dir_ / "level.bundle");
    writePNG("level.bundle/tile.png", solidImage(8, 4, {0, 255, 0, 255}, cg::AlphaInfo::None));
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    eagl::GLSurface* surface = view_->context();
    CCTextureCache::setSharedContextFactory(
        [surface, gate] { return std::make_unique<GatedContext>(surface->createSharedContext(), gate); });

    CCConfiguration* config = CCConfiguration::sharedConfiguration();
    ns::Bundle* previous = config->loadingBundle();
    {
        ns::AutoreleasePool pool;
        config->setLoadingBundle(ns::Bundle::bundleWithPath((dir_ / "level.bundle").string()));
        loadAsync("tile.png");
        config->setLoadingBundle(previous);
    }  // the level bundle is released here; only the request holds it now
    go.set_value();
    ASSERT_TRUE(waitForDeliveries(1));
    ASSERT_NE(receiver_->textures[0], nullptr);
    EXPECT_EQ(receiver_->textures[0]->pixelsWide(), 8u);
    EXPECT_EQ(receiver_->textures[0]->pixelsHigh(), 4u);
    EXPECT_EQ(cache()->textureForKey("tile.png"), receiver_->textures[0].get());
}

namespace {

std::promise<void>* gOpenAtExit = nullptr;  // the gate of the load below

// Destroyed after every exit handler registered once the program runs: says
// that the process has got that far in its exit.
struct ExitMark {
    bool armed = false;
    ~ExitMark() {
        if (armed) (void)!::write(2, "exit finished\n", 14);
    }
} gExitMark;

// A shared context that says on standard error when its load is complete.
class TellingContext : public GatedContext {
public:
    using GatedContext::GatedContext;
    void clearCurrent() override {
        GatedContext::clearCurrent();
        (void)!::write(2, "load complete\n", 14);
    }
};

}  // namespace

// A process that ends while a load runs waits for the loading thread before
// it destroys what the thread uses: the load completes before the process
// reaches its static objects' destructors.
TEST_F(EngineTextureCache, ExitWaitsForARunningLoad) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string path = png("a.png", 64, 64);
    EXPECT_EXIT(
        {
            gOpenAtExit = new std::promise<void>();
            std::shared_future<void> gate = gOpenAtExit->get_future().share();
            eagl::GLSurface* surface = view_->context();
            CCTextureCache::setSharedContextFactory(
                [surface, gate] { return std::make_unique<TellingContext>(surface->createSharedContext(), gate); });
            loadAsync(path);
            // Registered last, so run first: the load starts only once the
            // process is ending.
            std::atexit([] { gOpenAtExit->set_value(); });
            gExitMark.armed = true;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "load complete\n(.|\n)*exit finished\n");
}
