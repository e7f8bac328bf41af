/*
 * Loads, caches and draws bitmap pictures. Each UIImage points at a shared Picture holding
 * premultiplied RGBA pixels and a texture made on first draw, so stretchable copies reuse one
 * upload. imageNamed resolves names through the main bundle and keeps its results in a
 * process-wide map. It first drains a pending map of futures that decodeNamedAhead's worker
 * threads fulfil. Both maps are used only on the main thread; the workers touch only their own job
 * list.
 */
#include "platform/uikit/UIImage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>
#include <utility>

#include "platform/bundle/Bundle.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIRenderer.h"

namespace uikit {

struct UIImage::Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // premultiplied RGBA, top row first
    UITexture texture;

    // Uploads on first use, and only while a drawing surface exists (a nonzero serial); until then
    // the texture stays invalid and drawInRect draws nothing.
    const UITexture& ensureTexture() {
        if (!texture.isValid() && UITexture::currentSurfaceSerial() != 0)
            texture.uploadRGBA(pixels.data(), width, height);
        return texture;
    }
};

namespace {

std::map<std::string, ns::Ref<UIImage>, std::less<>>& namedCache() {
    // Allocated once and never destroyed, so cached images are never released at exit.
    static auto* cache = new std::map<std::string, ns::Ref<UIImage>, std::less<>>();
    return *cache;
}

std::shared_ptr<UIImage::Picture> pictureOf(const cg::Image& image) {
    auto picture = std::make_shared<UIImage::Picture>();
    picture->width = int(image.width);
    picture->height = int(image.height);
    picture->pixels = image.pixels;
    // Straight alpha is premultiplied per channel; any other alpha layout is copied unchanged. The
    // i + 3 bound stops before a trailing partial pixel.
    if (image.alphaInfo == cg::AlphaInfo::Last) {
        for (std::size_t i = 0; i + 3 < picture->pixels.size(); i += 4) {
            const std::uint8_t a = picture->pixels[i + 3];
            for (int c = 0; c < 3; ++c) picture->pixels[i + std::size_t(c)] = cg::premultiply(picture->pixels[i + std::size_t(c)], a);
        }
    }
    return picture;
}

std::shared_ptr<UIImage::Picture> decodedPicture(const std::string& path) {
    if (path.empty()) return nullptr;
    auto image = cg::loadImageFile(path);
    if (!image || image->width == 0 || image->height == 0) return nullptr;
    return pictureOf(*image);
}

UIImage* fromFile(const std::string& path, float scale) {
    auto picture = decodedPicture(path);
    return picture ? ns::create<UIImage>(std::move(picture), scale, 0, 0) : nullptr;
}

// A name's stem and extension ("png" when it has none).
std::pair<std::string, std::string> stemAndExtension(const std::string& name) {
    // Only a dot after the first character and after the last slash splits the name: "back-up.png"
    // gives ("back-up", "png"), while ".hidden" and "dir.v/icon" keep the whole name and get
    // "png".
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.find('/', dot) == std::string::npos)
        return {name.substr(0, dot), name.substr(dot + 1)};
    return {name, "png"};
}

// The file imageNamed reads for a name first, and its scale: on a screen of
// scale 2 "name@2x.ext" when the bundle has it, else "name.ext".
std::pair<std::string, float> namedFile(const std::string& name, bool twice) {
    const auto [stem, ext] = stemAndExtension(name);
    ns::Bundle* bundle = ns::Bundle::mainBundle();
    if (twice)
        if (std::string path = bundle->pathForResource(stem + "@2x", ext); !path.empty()) return {path, 2.f};
    return {bundle->pathForResource(stem, ext), 1.f};
}

// Pictures decoded ahead by worker threads, by name, until imageNamed takes
// them (main thread only); the workers only fulfil the promises.
struct Ahead {
    float scale = 1;
    std::shared_future<std::shared_ptr<UIImage::Picture>> picture;
};

struct AheadDecoding {
    std::map<std::string, Ahead, std::less<>> pending;
    std::vector<std::thread> workers;
    // Joins leftover workers at exit, since destroying a joinable std::thread calls
    // std::terminate.
    ~AheadDecoding() {
        for (auto& w : workers) w.join();
    }
    // Once every picture asked for is decoded, the workers have nothing
    // left to do: they are joined (a later batch starts new ones).
    void reap() {
        // wait_for(0) only polls, so one unfinished picture makes reap return at once. With
        // nothing pending (as after a purge), every worker is joined, which blocks until they have
        // worked through all remaining jobs.
        for (const auto& [name, ahead] : pending)
            if (ahead.picture.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        for (auto& w : workers) w.join();
        workers.clear();
    }
};

AheadDecoding& aheadDecoding() {
    static AheadDecoding ahead;
    return ahead;
}

}  // namespace

bool UIImage::init(std::shared_ptr<Picture> picture, float scale, int leftCap, int topCap) {
    if (!picture) return false;
    picture_ = std::move(picture);
    // A scale of 0 or below becomes 1, so size() never divides by zero.
    scale_ = scale > 0 ? scale : 1;
    leftCap_ = std::max(leftCap, 0);
    topCap_ = std::max(topCap, 0);
    return true;
}

UIImage* UIImage::imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    auto& cache = namedCache();
    if (auto it = cache.find(name); it != cache.end()) return it->second.get();
    auto& ahead = aheadDecoding();
    // extract removes the entry whether or not it decoded, so a failed ahead-decode is not retried
    // from pending.
    if (auto decoded = ahead.pending.extract(name)) {
        // Decoded ahead (or still being decoded: wait for it). A picture that
        // did not decode is looked for again below, as if never asked for.
        if (auto picture = decoded.mapped().picture.get()) {
            UIImage* image = ns::create<UIImage>(std::move(picture), decoded.mapped().scale, 0, 0);
            cache.emplace(name, image);
            if (ahead.pending.empty()) ahead.reap();
            return image;
        }
    }
    const auto [stem, ext] = stemAndExtension(name);
    ns::Bundle* bundle = ns::Bundle::mainBundle();
    UIImage* image = nullptr;
    // The same search as namedFile, done here synchronously: on a scale-2 screen the @2x file
    // first, then the plain file at scale 1. An empty path from the bundle makes fromFile give
    // nullptr and falls through.
    if (ns::device::screenScale() == 2) image = fromFile(bundle->pathForResource(stem + "@2x", ext), 2);
    if (!image) image = fromFile(bundle->pathForResource(stem, ext), 1);
    // Failures are not cached, so each later call for a missing name searches the bundle again.
    if (!image) return nullptr;
    cache.emplace(name, image);
    return image;
}

UIImage* UIImage::imageWithContentsOfFile(const std::string& path) {
    const bool twice = path.find("@2x.") != std::string::npos;
    return fromFile(path, twice ? 2 : 1);
}

UIImage* UIImage::imageWithImage(const cg::Image& image, float scale) {
    // Rejects buffers whose length is not exactly width × height × 4; a 3×2 image must carry 24
    // bytes.
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return nullptr;
    return ns::create<UIImage>(pictureOf(image), scale, 0, 0);
}

void UIImage::purgeNamedImageCache() {
    namedCache().clear();
    // Pictures decoded ahead go too (the bundle may change next).
    auto& ahead = aheadDecoding();
    ahead.pending.clear();
    ahead.reap();
}

void UIImage::decodeNamedAhead(const std::vector<std::string>& names) {
    auto& ahead = aheadDecoding();
    // Joins the previous batch's workers first if all its pictures are ready, so finished threads
    // do not pile up.
    ahead.reap();
    // The files are found here (the bundle is the main thread's); the
    // workers read and decode them.
    struct Job {
        std::string path;
        std::promise<std::shared_ptr<Picture>> picture;
    };
    auto jobs = std::make_shared<std::vector<Job>>();
    const bool twice = ns::device::screenScale() == 2;
    for (const std::string& name : names) {
        // Skips cached and pending names, which also skips repeats within names, because the first
        // occurrence has already entered pending.
        if (name.empty() || namedCache().count(name) || ahead.pending.count(name)) continue;
        auto [path, scale] = namedFile(name, twice);
        // The future is taken here, before any worker starts, so pending keeps it valid even when
        // a later emplace_back reallocates and moves the promise.
        Job& job = jobs->emplace_back(Job{std::move(path), {}});
        ahead.pending.emplace(name, Ahead{scale, job.picture.get_future().share()});
    }
    if (jobs->empty()) return;
    // Workers share one atomic index, and each fetch_add claims the next job, so each job is
    // decoded exactly once whatever the thread count.
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    const std::size_t threads =
        std::min<std::size_t>({jobs->size(), 4, std::max(1u, std::thread::hardware_concurrency())});
    for (std::size_t i = 0; i < threads; ++i)
        ahead.workers.emplace_back([jobs, next] {
            for (std::size_t k; (k = next->fetch_add(1)) < jobs->size();) {
                Job& job = (*jobs)[k];
                try {
                    job.picture.set_value(decodedPicture(job.path));
                } catch (...) {
                    job.picture.set_value(nullptr);  // imageNamed decodes it again and sees why
                }
            }
        });
}

UIImage* UIImage::stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const {
    return ns::create<UIImage>(picture_, scale_, leftCapWidth, topCapHeight);
}

CGSize UIImage::size() const { return CGSizeMake(float(picture_->width) / scale_, float(picture_->height) / scale_); }
int UIImage::pixelWidth() const { return picture_->width; }
int UIImage::pixelHeight() const { return picture_->height; }

UIColor UIImage::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= picture_->width || y >= picture_->height) return UIColor::clearColor();
    const std::uint8_t* p = picture_->pixels.data() + (std::size_t(y) * std::size_t(picture_->width) + std::size_t(x)) * 4;
    return UIColor{p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
}

void UIImage::drawInRect(UIRenderer& renderer, CGRect rect, UIColor tint) const {
    const UITexture& texture = picture_->ensureTexture();
    if (!texture.isValid()) return;
    const float pw = float(picture_->width), ph = float(picture_->height);
    // A cap stretches only when it leaves a pixel after it; a cap of 0, or one at or past the
    // edge, scales that whole axis.
    const bool stretchX = leftCap_ > 0 && leftCap_ < picture_->width;
    const bool stretchY = topCap_ > 0 && topCap_ < picture_->height;
    if (!stretchX && !stretchY) {
        renderer.drawTexture(texture, CGRectMake(0, 0, pw, ph), rect, tint);
        return;
    }
    // Three columns and three rows in pixels: cap, one stretched pixel, rest.
    auto cuts = [](bool stretch, int cap, float total, float dest, float scale, float src[4], float dst[4]) {
        if (!stretch) {
            src[0] = 0, src[1] = 0, src[2] = total, src[3] = total;
            dst[0] = 0, dst[1] = 0, dst[2] = dest, dst[3] = dest;
            return;
        }
        const float c0 = float(cap), c1 = float(cap + 1);
        float first = c0 / scale, last = (total - c1) / scale;
        // For dest 50 with ends of 35 and 35, k = 50/70 gives 25 and 25, and the middle cell
        // shrinks to nothing.
        if (first + last > dest) {  // squeezed below the caps: shrink both
            const float k = dest / (first + last);
            first *= k;
            last *= k;
        }
        src[0] = 0, src[1] = c0, src[2] = c1, src[3] = total;
        dst[0] = 0, dst[1] = first, dst[2] = dest - last, dst[3] = dest;
    };
    float sx[4], dx[4], sy[4], dy[4];
    cuts(stretchX, leftCap_, pw, rect.size.width, scale_, sx, dx);
    cuts(stretchY, topCap_, ph, rect.size.height, scale_, sy, dy);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const float sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
            const float dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
            // Zero-size cells are skipped, which drops the empty outer cells of an unstretched
            // axis and a squeezed-out middle.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
            renderer.drawTexture(texture, CGRectMake(sx[col], sy[row], sw, sh),
                                 CGRectMake(rect.origin.x + dx[col], rect.origin.y + dy[row], dw, dh), tint);
        }
    }
}

std::string UIImage::description() const {
    const CGSize s = size();
    return ns::format("<%@ = %@ | size = %gx%g | scale = %g>", className(), addressString(), double(s.width),
                      double(s.height), double(scale_));
}

}  // namespace uikit
