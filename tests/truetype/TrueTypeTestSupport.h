// Shared helpers of the TrueType tests: a crafted font with simple numbers,
// a scratch resource bundle made the engine's loading bundle, and pictures
// of small bitmaps.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SfntBuilder.h"
#include "engine/base/CCConfiguration.h"
#include "platform/bundle/Bundle.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Ref.h"
#include "truetype/FontManager.h"
#include "truetype/ZFont.h"

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// "Box": 1000 units per em, ascent 800, descent -200 (at 10 points: ascender
// 8, descender -2, leading 10). Advances at 10 points: letters and digits
// 5 (a box 4 wide, 7 high on the baseline), space 2.5, '-' 3, U+2026 10 (a
// box 8 wide, 2 high), "W" 9, the missing glyph 6 (a box 5 x 7).
struct BoxFont {
    enum Glyph { Missing = 0, Letter = 1, Space = 2, Hyphen = 3, Ellipsis = 4, Wide = 5 };
    static SfntBuilder builder(bool withEllipsis = true) {
        SfntBuilder b;
        b.glyphs[0] = {600, {50, 0, 550, 700}};
        b.addGlyph(500, {0, 0, 400, 700});
        b.addGlyph(250, {});
        b.addGlyph(300, {50, 300, 250, 400});
        b.addGlyph(1000, {100, 0, 900, 200});
        b.addGlyph(900, {0, 0, 800, 700});
        b.cmaps.push_back({3, 1, SfntBuilder::format4(pairs(withEllipsis))});
        b.names.push_back({3, 1, 0x409, 1, SfntBuilder::utf16(u"Box")});
        return b;
    }
    static std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs(bool withEllipsis) {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> p;
        for (char c = 'a'; c <= 'z'; ++c) p.push_back({std::uint16_t(c), Letter});
        for (char c = 'A'; c <= 'Z'; ++c) p.push_back({std::uint16_t(c), c == 'W' ? Wide : Letter});
        for (char c = '0'; c <= '9'; ++c) p.push_back({std::uint16_t(c), Letter});
        p.push_back({' ', Space});
        p.push_back({'-', Hyphen});
        if (withEllipsis) p.push_back({0x2026, Ellipsis});
        return p;
    }
    static ns::Ref<CGFont> cgFont(const SfntBuilder& b = builder()) {
        return ns::Ref<CGFont>::adopt(CGFont::createWithData(b.build()));
    }
};

// Each test: an autorelease pool, and a scratch folder made the engine's
// loading bundle (the previous bundle comes back afterwards).
class TrueTypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool_ = std::make_unique<ns::AutoreleasePool>();
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("velmora_truetype_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(dir_);
        bundle_ = ns::Bundle::bundleWithPath(dir_.string());
        previous_ = CCConfiguration::sharedConfiguration()->loadingBundle();
        CCConfiguration::sharedConfiguration()->setLoadingBundle(bundle_.get());
    }
    void TearDown() override {
        CCConfiguration::sharedConfiguration()->setLoadingBundle(previous_);
        pool_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::string copy(const std::string& name, const char* from) {
        const std::string path = (dir_ / name).string();
        std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    // A unique font name for this test (the registry lives for the process).
    std::string unique(const std::string& name) { return name + "-" + dir_.filename().string(); }

    std::unique_ptr<ns::AutoreleasePool> pool_;
    std::filesystem::path dir_;
    ns::Ref<ns::Bundle> bundle_;
    ns::Bundle* previous_ = nullptr;
};

// A y-down RGBA context (premultiplied), cleared, made current while alive.
class DrawingContext {
public:
    DrawingContext(int w, int h, CGBitmapFormat format = CGBitmapFormat::RGBA8Premultiplied)
        : context_(ns::Ref<CGContext>::adopt(CGContext::createBitmap(nullptr, w, h, 0, format))) {
        context_->translateCTM(0, CGFloat(h));
        context_->scaleCTM(1, -1);
        cg::pushContext(context_);
    }
    ~DrawingContext() { cg::popContext(); }
    CGContext* operator->() const { return context_.get(); }
    CGContext* get() const { return context_.get(); }

    // The pixel at (x, y) from the top left: {r, g, b, a} (grey: {v}).
    std::vector<int> at(int x, int y) const {
        const int bpp = context_->format() == CGBitmapFormat::Gray8 ? 1 : 4;
        const std::uint8_t* p = context_->data() + y * context_->bytesPerRow() + x * bpp;
        return std::vector<int>(p, p + bpp);
    }
    int alpha(int x, int y) const { return at(x, y).back(); }
    // Rows as text: '#' alpha 255, '.' 0, '+' between.
    std::vector<std::string> picture() const {
        std::vector<std::string> rows;
        for (int y = 0; y < context_->height(); ++y) {
            std::string row;
            for (int x = 0; x < context_->width(); ++x) {
                const int a = alpha(x, y);
                row += a == 255 ? '#' : a == 0 ? '.' : '+';
            }
            rows.push_back(row);
        }
        return rows;
    }
    bool blank() const {
        for (int y = 0; y < context_->height(); ++y)
            for (int x = 0; x < context_->width(); ++x)
                if (alpha(x, y) != 0) return false;
        return true;
    }

private:
    ns::Ref<CGContext> context_;
};
