// Sprite sheets: the atlas order after adds, z-order changes and removals,
// the capacity growth, the dirty-quad updates and the sheet's assertions.
#include <algorithm>
#include <random>

#include "sprite_support.h"

namespace {

// Sprite i shows the 4 x 4 cell i of a 256 x 16 texture, so each quad
// tells which sprite it belongs to.
constexpr float kCell = 4;
CGRect cell(int i) { return CGRectMake(kCell * float(i), 0, kCell, kCell); }
int idOfQuad(const ccV3F_C4B_T2F_Quad& q) { return int(std::lround(q.tl.texCoords.u * 256 / kCell)); }
int idOf(CCSprite* s) { return int(std::lround(s->textureRect().origin.x / kCell)); }

// The drawing order by a walk of our own: children of negative z-order, the
// node, then the other children.
void walk(CCNode* node, CCNode* sheet, std::vector<int>& out) {
    CCArray* children = node->children();
    std::uint32_t n = children ? children->count() : 0, i = 0;
    for (; i < n && static_cast<CCNode*>(children->objectAtIndex(i))->zOrder() < 0; ++i)
        walk(static_cast<CCNode*>(children->objectAtIndex(i)), sheet, out);
    if (node != sheet) out.push_back(idOf(static_cast<CCSprite*>(node)));
    for (; i < n; ++i) walk(static_cast<CCNode*>(children->objectAtIndex(i)), sheet, out);
}

std::vector<int> atlasIds(CCSpriteSheet* sheet) {
    std::vector<int> ids;
    CCTextureAtlas* atlas = sheet->textureAtlas();
    for (unsigned i = 0; i < atlas->totalQuads(); ++i) ids.push_back(idOfQuad(atlas->quads()[i]));
    return ids;
}

std::string dump(CCNode* node, CCNode* sheet, int depth = 0) {
    std::string out;
    if (node != sheet) {
        auto* s = static_cast<CCSprite*>(node);
        out += std::string(depth * 2, ' ') + std::to_string(idOf(s)) + " z" + std::to_string(s->zOrder()) + " @" +
               std::to_string(int(s->atlasIndex())) + "\n";
    }
    if (CCArray* c = node->children())
        for (ns::Object* o : *c) out += dump(static_cast<CCNode*>(o), sheet, depth + 1);
    return out;
}

// Every invariant of the sheet: descendants, atlas indices and atlas quads
// agree with each other and with the drawing order.
void expectConsistent(CCSpriteSheet* sheet) {
    std::vector<int> expected;
    walk(sheet, sheet, expected);
    CCArray* d = sheet->descendants();
    ASSERT_EQ(d->count(), expected.size());
    ASSERT_EQ(sheet->textureAtlas()->totalQuads(), expected.size());
    std::vector<int> ids;
    for (std::uint32_t i = 0; i < d->count(); ++i) {
        auto* s = static_cast<CCSprite*>(d->objectAtIndex(i));
        EXPECT_EQ(s->atlasIndex(), i);
        EXPECT_TRUE(s->usesSpriteSheet());
        EXPECT_EQ(s->spriteSheet(), sheet);
        ids.push_back(idOf(s));
    }
    EXPECT_EQ(ids, expected) << dump(sheet, sheet);
    EXPECT_EQ(atlasIds(sheet), expected);
}

}  // namespace

class SheetOrder : public SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        texture_ = textureOf(solid(256, 16, {255, 255, 255, 255}));
    }
    CCSpriteSheet* newSheet(unsigned capacity = kCCSpriteSheetDefaultCapacity) {
        return CCSpriteSheet::spriteSheetWithTexture(texture_, capacity);
    }
    CCSprite* sprite(CCSpriteSheet* sheet, int id) { return sheet->createSpriteWithRect(cell(id)); }
    CCTexture2D* texture_ = nullptr;
};

// A (z 0), B (z 0), C (z -1) give C, A, B; D (z -1) and E (z 1) under A give
// C, D, A, E, B; removing A takes all three quads and closes the gap.
TEST_F(SheetOrder, AddsChildrenOfSpritesAndRemovals) {
    CCSpriteSheet* sheet = newSheet();
    CCSprite *a = sprite(sheet, 1), *b = sprite(sheet, 2), *c = sprite(sheet, 3);
    sheet->addChild(a, 0);
    sheet->addChild(b, 0);
    sheet->addChild(c, -1);
    EXPECT_EQ(atlasIds(sheet), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(c->atlasIndex(), 0u);
    EXPECT_EQ(a->atlasIndex(), 1u);
    EXPECT_EQ(b->atlasIndex(), 2u);
    expectConsistent(sheet);

    CCSprite *d = sprite(sheet, 4), *e = sprite(sheet, 5);
    a->addChild(d, -1);
    a->addChild(e, 1);
    EXPECT_EQ(atlasIds(sheet), (std::vector<int>{3, 4, 1, 5, 2}));
    EXPECT_EQ(d->atlasIndex(), 1u);
    EXPECT_EQ(a->atlasIndex(), 2u);
    expectConsistent(sheet);

    sheet->removeChild(a, true);
    EXPECT_EQ(atlasIds(sheet), (std::vector<int>{3, 2}));
    for (CCSprite* s : {a, d, e}) {
        EXPECT_EQ(s->atlasIndex(), CCSpriteIndexNotInitialized);
        EXPECT_FALSE(s->usesSpriteSheet());
        EXPECT_EQ(s->textureAtlas(), nullptr);
    }
    EXPECT_EQ(b->atlasIndex(), 1u);
    expectConsistent(sheet);
}

// The first child of the sprite at index 0, drawn before it (z -1), takes its index.
TEST_F(SheetOrder, ChildOfTheFirstSpriteTakesItsIndex) {
    CCSpriteSheet* sheet = newSheet();
    CCSprite *a = sprite(sheet, 1), *b = sprite(sheet, 2);
    sheet->addChild(a);
    sheet->addChild(b);
    CCSprite* d = sprite(sheet, 4);
    a->addChild(d, -1);
    EXPECT_EQ(d->atlasIndex(), 0u);
    EXPECT_EQ(a->atlasIndex(), 1u);
    EXPECT_EQ(b->atlasIndex(), 2u);
    // A subtree built in self render enters the sheet whole.
    CCSprite *f = sprite(sheet, 6), *g = sprite(sheet, 7);
    f->useSelfRender();
    g->useSelfRender();
    f->addChild(g, -3);
    sheet->addChild(f, -1);
    EXPECT_EQ(atlasIds(sheet), (std::vector<int>{7, 6, 4, 1, 2}));
    expectConsistent(sheet);
}

// Subtrees whose children are all drawn before their parent, children added
// behind existing ones, and children of a sprite made for the sheet before
// it enters.
TEST_F(SheetOrder, ChildrenDrawnBeforeTheirParent) {
    CCSpriteSheet* sheet = newSheet();
    CCSprite* a = sprite(sheet, 1);
    sheet->addChild(a);
    a->addChild(sprite(sheet, 2), -1);  // A's subtree: 2, 1; its last quad is A
    sheet->addChild(sprite(sheet, 3));
    EXPECT_EQ(atlasIds(sheet), (std::vector<int>{2, 1, 3}));
    a->addChild(sprite(sheet, 4), -5);  // behind 2, not between 2 and A
    EXPECT_EQ(atlasIds(sheet), (std::vector<int>{4, 2, 1, 3}));
    expectConsistent(sheet);

    CCSprite* b = sprite(sheet, 5);  // made for the sheet, not yet in it
    b->addChild(sprite(sheet, 6), -1);
    b->addChild(sprite(sheet, 7), 1);
    EXPECT_EQ(sheet->textureAtlas()->totalQuads(), 4u);
    sheet->addChild(b, -1);
    EXPECT_EQ(atlasIds(sheet), (std::vector<int>{6, 5, 7, 4, 2, 1, 3}));
    expectConsistent(sheet);
}

TEST_F(SheetOrder, ReorderMovesTheQuadOnlyWhenTheZOrderChanges) {
    CCSpriteSheet* sheet = newSheet();
    CCSprite *a = sprite(sheet, 1), *b = sprite(sheet, 2), *c = sprite(sheet, 3);
    sheet->addChild(a, 0);
    sheet->addChild(b, 1);
    sheet->addChild(c, 2);
    sheet->reorderChild(b, 1);
    EXPECT_EQ(atlasIds(sheet), (std::vector<int>{1, 2, 3}));
    sheet->reorderChild(a, 5);
    EXPECT_EQ(atlasIds(sheet), (std::vector<int>{2, 3, 1}));
    a->addChild(sprite(sheet, 4), -1);
    b->addChild(sprite(sheet, 5), 1);
    sheet->reorderChild(a, -1);
    EXPECT_EQ(atlasIds(sheet), (std::vector<int>{4, 1, 2, 5, 3}));
    expectConsistent(sheet);
    CCSprite* child = static_cast<CCSprite*>(b->children()->objectAtIndex(0));
    b->reorderChild(child, -2);
    EXPECT_EQ(atlasIds(sheet), (std::vector<int>{4, 1, 5, 2, 3}));
    expectConsistent(sheet);
    EXPECT_CC_ASSERT(sheet->reorderChild(child, 0), "Child doesn't belong to Sprite");
    EXPECT_CC_ASSERT(b->reorderChild(a, 0), "Child doesn't belong to Sprite");
}

// Hundreds of random edits keep every invariant: adds (to the sheet or below
// any sprite, also of subtrees built before they enter), removals, re-adds
// of removed subtrees and z-order changes.
TEST_F(SheetOrder, RandomEditsKeepTheAtlasInDrawingOrder) {
    CCSpriteSheet* sheet = newSheet(4);
    std::mt19937 rng(20261212);
    int nextId = 0;
    std::vector<ns::Ref<CCSprite>> all;       // every sprite in the sheet
    std::vector<ns::Ref<CCSprite>> detached;  // removed subtree roots
    auto addSomewhere = [&](CCSprite* s, int z) {
        const std::size_t parent = rng() % (all.size() + 1);
        if (parent == all.size())
            sheet->addChild(s, z);
        else
            all[parent]->addChild(s, z);
    };
    auto collect = [&](auto& self, CCSprite* s) -> void {
        all.push_back(s);
        if (CCArray* c = s->children())
            for (ns::Object* o : *c) self(self, static_cast<CCSprite*>(o));
    };
    for (int step = 0; step < 500; ++step) {
        const std::string before = dump(sheet, sheet);
        const int op = int(rng() % 12);
        const int z = int(rng() % 5) - 2;
        if (op < 5 || all.empty()) {
            CCSprite* s = sprite(sheet, nextId++ % 64);
            if (op == 0) {
                // A small subtree made for the sheet before it enters.
                s->addChild(sprite(sheet, nextId++ % 64), -1);
                s->addChild(sprite(sheet, nextId++ % 64), 1);
            }
            addSomewhere(s, z);
            collect(collect, s);
        } else if (op < 7) {
            CCSprite* victim = all[rng() % all.size()];
            detached.push_back(victim);
            victim->parent()->removeChild(victim, true);
        } else if (op < 8 && !detached.empty()) {
            ns::Ref<CCSprite> root = detached.back();
            detached.pop_back();
            if (root->parent()) continue;  // removed with an ancestor: still below it
            addSomewhere(root, z);
            collect(collect, root);
        } else {
            CCSprite* s = all[rng() % all.size()];
            s->parent()->reorderChild(s, z);
        }
        // Drop what left the sheet (with its subtree) and duplicates.
        std::erase_if(all, [](const ns::Ref<CCSprite>& s) { return !s->usesSpriteSheet(); });
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.get() < b.get(); });
        all.erase(std::unique(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.get() == b.get(); }),
                  all.end());
        expectConsistent(sheet);
        if (HasFailure()) {
            ADD_FAILURE() << "step " << step << " op " << op << " z " << z << " before:\n" << before;
            return;
        }
    }
    // Renumbering the whole tree in drawing order gives the same indices.
    EXPECT_EQ(sheet->rebuildIndexInOrder(sheet, 0), sheet->descendants()->count());
    expectConsistent(sheet);
}

// The atlas grows by a third plus a little: the 30th sprite of a sheet of
// capacity 29 grows it to 40, the 41st to 54.
TEST_F(SheetOrder, CapacityGrowth) {
    CCSpriteSheet* sheet = newSheet();
    EXPECT_EQ(sheet->textureAtlas()->capacity(), 29u);
    std::vector<unsigned> capacities;
    for (int i = 0; i < 55; ++i) {
        sheet->addChild(sprite(sheet, i % 64));
        capacities.push_back(sheet->textureAtlas()->capacity());
    }
    EXPECT_EQ(capacities[28], 29u);
    EXPECT_EQ(capacities[29], 40u);
    EXPECT_EQ(capacities[39], 40u);
    EXPECT_EQ(capacities[40], 54u);
    EXPECT_EQ(capacities[53], 54u);
    EXPECT_EQ(capacities[54], 73u);
    expectConsistent(sheet);
    // A sheet made with no room grows from 0.
    CCSpriteSheet* empty = newSheet(0);
    empty->addChild(sprite(empty, 0));
    EXPECT_EQ(empty->textureAtlas()->capacity(), 1u);
}

TEST_F(SheetOrder, OnlySpritesOfTheSameTexture) {
    CCSpriteSheet* sheet = newSheet();
    CCSprite* foreign = CCSprite::spriteWithTexture(textureOf(solid(8, 8, {1, 2, 3, 255})));
    EXPECT_CC_ASSERT(sheet->addChild(foreign), "CCSprite is not using the same texture id");
    EXPECT_CC_ASSERT(sheet->addChild(CCNode::node()), "CCSpriteSheet only supports CCSprites as children");
    EXPECT_CC_ASSERT(sheet->addChild(nullptr, 0, 0), "Argument must be non-nil");
    CCSprite* a = sprite(sheet, 1);
    sheet->addChild(a);
    EXPECT_CC_ASSERT(a->addChild(CCNode::node()),
                     "CCSprite only supports CCSprites as children when using SpriteSheet");
    EXPECT_CC_ASSERT(a->addChild(foreign), "CCSprite is not using the same texture id");
    // A self-render subtree with a foreign grandchild is refused whole.
    CCSprite* b = CCSprite::spriteWithTexture(texture_, cell(2));
    b->addChild(CCSprite::spriteWithTexture(textureOf(solid(8, 8, {1, 2, 3, 255}))));
    EXPECT_CC_ASSERT(sheet->addChild(b), "CCSprite is not using the same texture id");
    EXPECT_EQ(b->parent(), nullptr);
    expectConsistent(sheet);
    EXPECT_CC_ASSERT(sheet->removeChild(b, true), "CCSpriteSheet doesn't contain the sprite. Can't remove it");
    EXPECT_CC_ASSERT(a->setTexture(texture_),
                     "CCSprite: setTexture doesn't work when the sprite is rendered using a CCSpriteSheet");
    EXPECT_CC_ASSERT(a->setIsRelativeAnchorPoint(false), "relativeTransformAnchor is invalid in CCSprite");
}

// Remove-all sends every sprite of the sheet, grandchildren included, back
// to self render: none keeps a pointer to the sheet or its atlas, so they
// stay usable after the sheet is gone.
TEST_F(SheetOrder, RemoveAllLeavesNoStaleSheetPointers) {
    ns::Ref<CCSprite> grandchild;
    ns::Ref<CCSprite> child;
    {
        ns::Ref<CCSpriteSheet> sheet = newSheet();
        child = sprite(sheet, 1);
        grandchild = sprite(sheet, 2);
        sheet->addChild(child);
        child->addChild(grandchild, 1);
        sheet->removeAllChildrenWithCleanup(true);
        EXPECT_EQ(sheet->textureAtlas()->totalQuads(), 0u);
        EXPECT_EQ(sheet->descendants()->count(), 0u);
        for (CCSprite* s : {child.get(), grandchild.get()}) {
            EXPECT_FALSE(s->usesSpriteSheet());
            EXPECT_EQ(s->spriteSheet(), nullptr);
            EXPECT_EQ(s->textureAtlas(), nullptr);
            EXPECT_EQ(s->atlasIndex(), CCSpriteIndexNotInitialized);
        }
        pool_->drain();
    }
    // The sheet is gone; these would write into its freed atlas otherwise.
    grandchild->setColor(ccc3(1, 2, 3));
    grandchild->setPosition(CGPointMake(5, 5));
    child->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(grandchild->parent(), nullptr);
}

// A sheet that goes while its sprites live on leaves them in self render.
TEST_F(SheetOrder, SpritesOutliveTheirSheet) {
    ns::Ref<CCSprite> kept;
    {
        ns::Ref<CCSpriteSheet> sheet = newSheet();
        kept = sprite(sheet, 1);
        sheet->addChild(kept);
        sheet->removeFromParentAndCleanup(true);
        pool_->drain();
    }
    // The sprite is still the sheet's child while the sheet exists; once the
    // sheet is freed the sprite must not point at it.
    EXPECT_FALSE(kept->usesSpriteSheet());
    kept->setOpacity(10);
}

// A sprite made for a sheet that never entered it holds no reference to the
// sheet: when the sheet goes first, changing the sprite's children must not
// reach into the freed sheet.
TEST_F(SheetOrder, SpriteMadeForASheetOutlivesItBeforeEntering) {
    ns::Ref<CCSprite> made;
    ns::Ref<CCSprite> child;
    {
        ns::Ref<CCSpriteSheet> sheet = newSheet();
        made = sprite(sheet, 1);
        child = sprite(sheet, 2);
        EXPECT_FALSE(made->isInSpriteSheet());
        pool_->drain();
    }
    made->addChild(child, -1);
    EXPECT_EQ(child->parent(), made.get());
    EXPECT_CC_ASSERT(made->addChild(CCSprite::spriteWithTexture(textureOf(solid(8, 8, {1, 2, 3, 255})))),
                     "CCSprite is not using the same texture id");
    made->reorderChild(child, 2);
    EXPECT_EQ(child->zOrder(), 2);
    made->removeChild(child, true);
    EXPECT_EQ(child->parent(), nullptr);
    made->addChild(child);
    made->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(child->parent(), nullptr);
    made->setColor(ccc3(1, 2, 3));
}

// Transform changes mark the sprite dirty and the next draw writes its quad
// in the sheet's space; colour changes are written at once; an invisible
// sprite gets a quad of zero vertices and keeps its index.
TEST_F(SheetOrder, QuadsFollowTransformsColourAndVisibility) {
    CCSpriteSheet* sheet = newSheet();
    CCSprite* a = sprite(sheet, 1);
    CCSprite* b = sprite(sheet, 2);
    sheet->addChild(a);
    sheet->addChild(b);
    a->setAnchorPoint(CGPointZero);
    a->setRotation(90);
    a->setPosition(CGPointMake(100, 50));
    EXPECT_TRUE(a->dirty());
    sheet->draw();
    EXPECT_FALSE(a->dirty());
    const ccV3F_C4B_T2F_Quad& q = sheet->textureAtlas()->quads()[a->atlasIndex()];
    // Corner (x, y) maps to (y + 100, -x + 50).
    EXPECT_NEAR(q.br.vertices.x, 0 + 100, 1e-4);
    EXPECT_NEAR(q.br.vertices.y, -4 + 50, 1e-4);
    EXPECT_NEAR(q.tl.vertices.x, 4 + 100, 1e-4);
    EXPECT_NEAR(q.tl.vertices.y, 0 + 50, 1e-4);

    b->setColor(ccc3(255, 0, 0));
    b->setOpacity(128);
    const ccV3F_C4B_T2F_Quad& qb = sheet->textureAtlas()->quads()[b->atlasIndex()];
    EXPECT_EQ(qb.tr.colors.r, 128);
    EXPECT_EQ(qb.tr.colors.a, 128);
    EXPECT_FALSE(b->dirty());

    a->setVisible(false);
    sheet->draw();
    EXPECT_EQ(a->atlasIndex(), 0u);
    for (const auto* c : corners(sheet->textureAtlas()->quads()[0])) {
        EXPECT_EQ(c->vertices.x, 0);
        EXPECT_EQ(c->vertices.y, 0);
    }
}

// A sprite below a sprite takes over its parent's transform, each part only
// when the honour flags say so.
TEST_F(SheetOrder, ChildTransformsHonourTheirParent) {
    CCSpriteSheet* sheet = newSheet();
    CCSprite* parent = sprite(sheet, 1);
    CCSprite* child = sprite(sheet, 2);
    sheet->addChild(parent);
    parent->addChild(child);
    parent->setPosition(CGPointMake(100, 200));
    parent->setScale(2);
    parent->setRotation(90);
    child->setPosition(CGPointMake(10, 0));

    struct Case {
        int flags;
        float x, y;  // the child's bottom-left corner (local (0, 0))
    } cases[] = {
        // parent: shift by -anchor (2, 2), scale 2, rotate 90 clockwise, move to (100, 200);
        // child: local (0,0) -> -anchor (-2,-2) + position (10, 0) = (8, -2) in the parent.
        {CC_HONOR_PARENT_TRANSFORM_ALL, 100 + (-2 - 2) * 2, 200 - (8 - 2) * 2},
        {CC_HONOR_PARENT_TRANSFORM_TRANSLATE, 100 + 8 - 2, 200 - 2 - 2},
        {0, 8 - 2, -2 - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        child->setHonorParentTransform(c.flags);
        child->setDirty(true);
        sheet->draw();
        const auto& q = sheet->textureAtlas()->quads()[child->atlasIndex()];
        EXPECT_NEAR(q.bl.vertices.x, c.x, 1e-3);
        EXPECT_NEAR(q.bl.vertices.y, c.y, 1e-3);
    }

    // Moving the parent marks the child too.
    parent->setPosition(CGPointMake(0, 0));
    EXPECT_TRUE(child->dirty());
    // Hiding the parent hides the child, also when the parent is already dirty.
    parent->setVisible(false);
    EXPECT_FALSE(child->visible());
}

// A sheet with no quads draws nothing and binds no texture.
TEST_F(SheetOrder, EmptySheetDrawsNothing) {
    CCSpriteSheet* sheet = newSheet();
    glBindTexture(GL_TEXTURE_2D, 0);
    sheet->draw();
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    CCSprite* a = sprite(sheet, 1);
    sheet->addChild(a);
    sheet->removeChild(a, true);
    sheet->draw();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_NE(sheet->description().find("| Tag = -1>"), std::string::npos);
}

TEST_F(SheetOrder, BlendFollowsTheTexture) {
    EXPECT_EQ(newSheet()->blendFunc().src, GLenum(GL_ONE));
    CCSpriteSheet* opaque =
        CCSpriteSheet::spriteSheetWithTexture(textureOf(solid(8, 8, {1, 1, 1, 255}, cg::AlphaInfo::None)));
    EXPECT_EQ(opaque->blendFunc().src, GLenum(GL_SRC_ALPHA));
    EXPECT_EQ(CCSpriteSheet::spriteSheetWithTexture(nullptr), nullptr);
    EXPECT_EQ(CCSpriteSheet::spriteSheetWithFile((dir_ / "none.png").string()), nullptr);
}
