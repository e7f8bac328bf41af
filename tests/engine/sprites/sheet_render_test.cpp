// The sheet's drawing against the same sprites drawn one by one: a sheet of
// forty sprites (positions, rotations, scales, mirroring, trim offsets,
// colours, opacities, a hidden one and sprites below sprites) must give the
// same picture as forty self-render sprites in a plain node tree. The golden
// image is thus made at run time, deterministically, from the self-render
// path, which other tests check pixel by pixel.
#include "sprite_support.h"

#include "engine/sprites/CCSpriteFrame.h"

namespace {

// A 128 x 128 texture of 16 x 16 cells, each a different colour with a
// darker border and a transparent corner, so misplaced, mirrored or
// wrongly coloured cells show.
cg::Image cellsImage() {
    return patternImage(128, 128, [](unsigned x, unsigned y) -> std::array<std::uint8_t, 4> {
        const unsigned cx = x / 16, cy = y / 16, lx = x % 16, ly = y % 16;
        if (lx < 3 && ly < 3) return {0, 0, 0, 0};
        const std::uint8_t r = std::uint8_t(40 + cx * 30), g = std::uint8_t(40 + cy * 30),
                           b = std::uint8_t(((cx + cy) % 2) ? 230 : 60);
        if (lx == 15 || ly == 15) return {std::uint8_t(r / 2), std::uint8_t(g / 2), std::uint8_t(b / 2), 255};
        if (lx > 8) return {r, g, b, 160};  // half-transparent right part
        return {r, g, b, 255};
    });
}

struct Params {
    CGRect rect;
    CGPoint position;
    float rotation, scaleX, scaleY;
    bool flipX, flipY;
    ccColor3B color;
    std::uint8_t opacity;
    bool visible;
    CGPoint anchor;
    int parent;  // index of the parent sprite, or -1 for the top
    int z;
};

std::vector<Params> fortySprites() {
    std::vector<Params> list;
    for (int i = 0; i < 40; ++i) {
        Params p;
        const int cell = i % 64;
        p.rect = CGRectMake(float(cell % 8) * 16, float(cell / 8) * 16, 16, 16);
        p.position = CGPointMake(float(60 + (i % 8) * 85), float(80 + (i / 8) * 170));
        p.rotation = float((i * 37) % 360);
        p.scaleX = 1.5f + float(i % 3) * 0.75f;
        p.scaleY = 1.5f + float(i % 4) * 0.5f;
        p.flipX = i % 5 == 1;
        p.flipY = i % 7 == 2;
        p.color = i % 6 == 3 ? ccc3(255, 128, 64) : ccWHITE;
        p.opacity = i % 4 == 1 ? 150 : 255;
        p.visible = i != 17;
        p.anchor = i % 9 == 4 ? CGPointMake(0, 0) : CGPointMake(0.5f, 0.5f);
        // Every fifth sprite hangs below the one before it, in front or behind.
        p.parent = (i % 5 == 4) ? i - 1 : -1;
        p.z = p.parent >= 0 ? ((i % 10 == 4) ? -1 : 1) : (i % 3) - 1;
        if (p.parent >= 0) p.position = CGPointMake(12, 6);
        list.push_back(p);
    }
    return list;
}

void apply(CCSprite* s, const Params& p) {
    s->setPosition(p.position);
    s->setRotation(p.rotation);
    s->setScaleX(p.scaleX);
    s->setScaleY(p.scaleY);
    s->setFlipX(p.flipX);
    s->setFlipY(p.flipY);
    s->setColor(p.color);
    s->setOpacity(p.opacity);
    s->setAnchorPoint(p.anchor);
}

// Channels that differ by more than `tolerance`, counted per pixel.
int differingPixels(const Frame& a, const Frame& b, int tolerance) {
    int n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > tolerance) {
                ++n;
                break;
            }
    }
    return n;
}

int litPixels(const Frame& f) {
    int n = 0;
    for (std::size_t i = 0; i < f.pixels.size(); i += 4) n += (f.pixels[i] | f.pixels[i + 1] | f.pixels[i + 2]) != 0;
    return n;
}

}  // namespace

class SheetRender : public SpriteTest {};

TEST_F(SheetRender, FortySpriteSheetMatchesSpritesDrawnOneByOne) {
    CCTexture2D* tex = textureOf(cellsImage());
    const std::vector<Params> params = fortySprites();

    // The sheet, placed like the plain tree below (which has the same node
    // transform at the top).
    CCSpriteSheet* sheet = CCSpriteSheet::spriteSheetWithTexture(tex);
    sheet->setPosition(CGPointMake(10, 20));
    std::vector<CCSprite*> inSheet;
    for (const Params& p : params) {
        CCSprite* s = sheet->createSpriteWithRect(p.rect);
        apply(s, p);
        if (p.parent < 0)
            sheet->addChild(s, p.z);
        else
            inSheet[std::size_t(p.parent)]->addChild(s, p.z);
        inSheet.push_back(s);
    }
    // Hidden only once it is in the sheet (so its quad is zeroed at draw).
    for (std::size_t i = 0; i < params.size(); ++i) inSheet[i]->setVisible(params[i].visible);
    ASSERT_EQ(sheet->textureAtlas()->totalQuads(), 40u);
    Frame batched = render(sheet);

    CCNode* root = CCNode::node();
    root->setPosition(CGPointMake(10, 20));
    std::vector<CCSprite*> alone;
    for (const Params& p : params) {
        CCSprite* s = CCSprite::spriteWithTexture(tex, p.rect);
        apply(s, p);
        s->setVisible(p.visible);
        if (p.parent < 0)
            root->addChild(s, p.z);
        else
            alone[std::size_t(p.parent)]->addChild(s, p.z);
        alone.push_back(s);
    }
    Frame golden = render(root);

    const int total = golden.width * golden.height;
    ASSERT_GT(litPixels(golden), total / 20) << "the golden picture is nearly empty";
    // Rasterising corners computed on the CPU against the GL matrix may move
    // a few edge pixels; nothing else may differ.
    EXPECT_LE(differingPixels(batched, golden, 3), total / 5000);

    // The same after moving everything (dirty quads rewritten at the draw).
    for (std::size_t i = 0; i < params.size(); ++i) {
        inSheet[i]->setRotation(params[i].rotation + 45);
        alone[i]->setRotation(params[i].rotation + 45);
    }
    inSheet[3]->setVisible(false);
    alone[3]->setVisible(false);
    inSheet[3]->setVisible(true);  // its child (4) is hidden and shown with it
    alone[3]->setVisible(true);
    inSheet[6]->setVisible(false);
    alone[6]->setVisible(false);
    batched = render(sheet);
    golden = render(root);
    EXPECT_LE(differingPixels(batched, golden, 3), total / 5000);

    // Sanity of the comparison itself: a sheet drawn without one sprite differs.
    sheet->removeChild(inSheet[0], true);
    batched = render(sheet);
    EXPECT_GT(differingPixels(batched, golden, 3), 100);
}
