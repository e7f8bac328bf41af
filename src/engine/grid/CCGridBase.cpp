/*
 * Holds the render-to-texture grid behind the effects: a node's frame is drawn into an offscreen
 * texture through a framebuffer, and that texture is then drawn on a deformable mesh under a 3D
 * projection. beforeDraw saves the viewport and projection, switches to 2D and binds the grabber's
 * framebuffer. afterDraw rebinds the old framebuffer, sets perspective, orientation and camera,
 * blits the mesh and restores what was saved, so the two calls must bracket the node's drawing.
 * CCGrid3D keeps one shared vertex per grid point, CCTiledGrid3D four separate vertices per cell.
 * Both keep an originals copy that effects read and a vertices array that they write.
 */
#include "engine/grid/CCGridBase.h"

#include <GLES/glext.h>

#include <cstring>

#include "engine/base/CCDirector.h"
#include "engine/nodes/CCNode.h"
#include "engine/support/glu.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/view/EAGLView.h"
#include "platform/eagl/GLES.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

namespace {

// Releases the object whether init throws or returns false, so a failed factory leaves nothing
// behind; on success it returns the object autoreleased.
template <class T, class Init> T* created(Init&& init) {
    auto* obj = new T();
    bool ok;
    try {
        ok = init(obj);
    } catch (...) {
        obj->release();
        throw;
    }
    if (!ok) {
        obj->release();
        return nullptr;
    }
    return ns::autoreleased(obj);
}

[[noreturn]] void abstractGrid() { throw ns::Exception("GridBase", "Abstract class needs implementation"); }

}  // namespace

// The framebuffer bound right now, so the grabber can put it back afterwards.
GLint ccBoundFramebuffer() {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    return bound;
}

// ---- CCGrabber ------------------------------------------------------------------------------

bool CCGrabber::init() {
    // The destructor deletes this id only when it is nonzero.
    eagl::gl().genFramebuffersOES(1, &fbo_);
    return true;
}

CCGrabber::~CCGrabber() {
    if (fbo_) eagl::gl().deleteFramebuffersOES(1, &fbo_);
}

void CCGrabber::grab(CCTexture2D* texture) {
    const auto& gl = eagl::gl();
    oldFBO_ = ccBoundFramebuffer();
    gl.bindFramebufferOES(GL_FRAMEBUFFER_OES, fbo_);
    // The texture is attached once, and the status is checked while bound. The previous binding
    // comes back before any throw, so a failure leaves the binding as it was found.
    gl.framebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture->name(), 0);
    const GLenum status = gl.checkFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    gl.bindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(oldFBO_));
    if (status != GL_FRAMEBUFFER_COMPLETE_OES)
        throw ns::Exception("Frame Grabber", "Could not attach texture to framebuffer");
}

void CCGrabber::beforeRender(CCTexture2D*) {
    // Saved every frame, since the outer binding may differ from the one seen at grab time.
    oldFBO_ = ccBoundFramebuffer();
    eagl::gl().bindFramebufferOES(GL_FRAMEBUFFER_OES, fbo_);
    // Transparent black, so parts of the texture the node does not cover show nothing.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CCGrabber::afterRender(CCTexture2D*) { eagl::gl().bindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(oldFBO_)); }

// ---- CCGridBase ----------------------------------------------------------------------------------

CCGridBase::CCGridBase() = default;

bool CCGridBase::initWithSize(ccGridSize gridSize) {
    CCDirector* director = CCDirector::sharedDirector();
    const CGSize win = director->winSize();
    // The smallest power of two from 8 up that covers both window sides: 480 x 320 gives 512.
    unsigned side = 8;
    while (float(side) < win.width || float(side) < win.height) side *= 2;
    // Follows the view's colour format, so the grabbed texture uses the same pixel layout.
    const bool rgb565 = director->openGLView() && director->openGLView()->pixelFormat() == kEAGLColorFormatRGB565;
    const int format = rgb565 ? kCCTexture2DPixelFormat_RGB565 : kCCTexture2DPixelFormat_RGBA8888;
    std::vector<std::uint8_t> zeros;
    try {
        // side² × 4 bytes of zeros; an allocation failure makes init return false instead of
        // throwing.
        zeros.assign(std::size_t(side) * side * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ns::Ref<CCTexture2D> texture = ns::adopt(new CCTexture2D());
    // The content size is the window size, which is smaller than the texture, and the mesh spans
    // only that part.
    if (!texture->initWithData(zeros.data(), format, side, side, win)) return false;
    return initWithSize(gridSize, texture.get(), false);
}

bool CCGridBase::initWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flipped) {
    // The tiled mesh has 4 vertices a cell, reached through 16-bit indices.
    NS_ASSERT(gridSize.x > 0 && gridSize.y > 0 && long(gridSize.x) * long(gridSize.y) * 4 <= 65536,
              "Invalid grid size");
    NS_ASSERT(texture, "Argument must be non-nil");
    active_ = false;
    reuseGrid_ = 0;
    gridSize_ = gridSize;
    texture_ = texture;
    isTextureFlipped_ = flipped;
    const CGSize content = texture->contentSize();
    // Cell size in points: a 480 x 320 content over a 15 x 10 grid gives 32 x 32. It must be set
    // before calculateVertexPoints, which reads it.
    step_ = CGPointMake(content.width / float(gridSize.x), content.height / float(gridSize.y));
    grabber_ = ns::adopt(ns::make<CCGrabber>());
    // This may throw; the factory then releases the half-built grid.
    grabber_->grab(texture);
    // A virtual call on a fully constructed object, so the subclass version runs; the base version
    // throws.
    calculateVertexPoints();
    return true;
}

CCGridBase::~CCGridBase() {
    // A grid that goes while active puts the director's projection back.
    if (active_) setActive(false);
}

void CCGridBase::setActive(bool active) {
    active_ = active;
    if (!active) {
        CCDirector* director = CCDirector::sharedDirector();
        // Setting the director's own projection again replaces the grid's 3D matrices with the
        // director's.
        director->setProjection(director->projection());
    }
}

void CCGridBase::setTexture(CCTexture2D* texture) { texture_ = texture; }
void CCGridBase::setGrabber(CCGrabber* grabber) { grabber_ = grabber; }

void CCGridBase::setIsTextureFlipped(bool flipped) {
    // Only a change rebuilds. Rebuilding resets both vertices and originals, which drops any
    // current deformation.
    if (flipped == isTextureFlipped_) return;
    isTextureFlipped_ = flipped;
    calculateVertexPoints();
}

void CCGridBase::blit() { abstractGrid(); }
void CCGridBase::reuse() { abstractGrid(); }
void CCGridBase::calculateVertexPoints() { abstractGrid(); }

void CCGridBase::set2DProjection() {
    const CGSize win = CCDirector::sharedDirector()->winSize();
    glLoadIdentity();
    glViewport(0, 0, GLsizei(win.width), GLsizei(win.height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps window points 1:1, so the node draws into the texture as it would on screen.
    glOrthof(0, win.width, 0, win.height, -100, 100);
    glMatrixMode(GL_MODELVIEW);
}

void CCGridBase::set3DProjection() {
    CCDirector* director = CCDirector::sharedDirector();
    const CGSize size = director->displaySize();
    glViewport(0, 0, GLsizei(size.width), GLsizei(size.height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 60° field of view; a zero height falls back to aspect 1.
    gluPerspective(60, size.height > 0 ? size.width / size.height : 1, 0.5f, 1500.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The eye sits above the display centre at the director's z eye and looks down at z 0.
    gluLookAt(size.width / 2, size.height / 2, director->getZEye(), size.width / 2, size.height / 2, 0, 0, 1, 0);
}

void CCGridBase::applyLandscape() {
    CCDirector* director = CCDirector::sharedDirector();
    const CGSize size = director->displaySize();
    const float w2 = size.width / 2, h2 = size.height / 2;
    // Rotates about the display centre. The landscape cases swap half width and half height when
    // translating back.
    switch (director->deviceOrientation()) {
        case kCCDeviceOrientationLandscapeLeft:
            glTranslatef(w2, h2, 0);
            glRotatef(-90, 0, 0, 1);
            glTranslatef(-h2, -w2, 0);
            break;
        case kCCDeviceOrientationLandscapeRight:
            glTranslatef(w2, h2, 0);
            glRotatef(90, 0, 0, 1);
            glTranslatef(-h2, -w2, 0);
            break;
        case kCCDeviceOrientationPortraitUpsideDown:
            glTranslatef(w2, h2, 0);
            glRotatef(180, 0, 0, 1);
            glTranslatef(-w2, -h2, 0);
            break;
        default: break;
    }
}

void CCGridBase::beforeDraw() {
    // Without a grabber or texture nothing is redirected, and afterDraw returns early for the same
    // reason.
    if (!grabber_ || !texture_) return;
    glGetIntegerv(GL_VIEWPORT, savedViewport_);
    glGetFloatv(GL_PROJECTION_MATRIX, savedProjection_);
    // Marks the saved state, so afterDraw restores it only after a matching beforeDraw.
    saved_ = true;
    set2DProjection();
    grabber_->beforeRender(texture_.get());
}

void CCGridBase::afterDraw(CCNode* target) {
    if (!grabber_ || !texture_) return;
    grabber_->afterRender(texture_.get());
    set3DProjection();
    applyLandscape();
    // A dirty camera is applied around the anchor point, so it turns the mesh about the node's
    // anchor.
    if (CCCamera* camera = target ? target->camera() : nullptr; camera && camera->dirty()) {
        const CGPoint offset = target->anchorPointInPixels();
        glTranslatef(offset.x, offset.y, 0);
        camera->locate();
        glTranslatef(-offset.x, -offset.y, 0);
    }
    // Painter's order: the mesh goes over what was drawn before it. Depths
    // written through another projection (the director's 2D one puts z = 0
    // at half depth) would hide it; the mesh's own depths still sort it.
    glClear(GL_DEPTH_BUFFER_BIT);
    // The mesh samples the texture the grabber just filled.
    glBindTexture(GL_TEXTURE_2D, texture_->name());
    blit();
    if (saved_) {
        glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(savedProjection_);
        glMatrixMode(GL_MODELVIEW);
        saved_ = false;
    }
}

std::string CCGridBase::description() const {
    return ns::format("<%@ = %@ | Dimensions = %ix%i>", className(), addressString(), gridSize_.x, gridSize_.y);
}

// ---- the meshes -------------------------------------------------------------------------------------

void CCGridMesh::reuse() {
    // Spends one credit and makes the current mesh the base the next effect deforms; with no
    // credit nothing changes.
    if (reuseGrid_ > 0) {
        originalVertices_ = vertices_;
        --reuseGrid_;
    }
}

void CCGridMesh::blit() {
    // Six indices per cell, for both mesh kinds.
    const GLsizei n = GLsizei(gridSize_.x * gridSize_.y * 6);
    // The colour array is off so that the constant white applies, and it is enabled again after
    // the draw.
    glDisableClientState(GL_COLOR_ARRAY);
    // The texture holds premultiplied colour: drawn as it is.
    glColor4ub(255, 255, 255, 255);
    glVertexPointer(3, GL_FLOAT, 0, vertices_.data());
    glTexCoordPointer(2, GL_FLOAT, 0, texCoordinates_.data());
    glDrawElements(GL_TRIANGLES, n, GL_UNSIGNED_SHORT, indices_.data());
    glEnableClientState(GL_COLOR_ARRAY);
}

// ---- CCGrid3D -----------------------------------------------------------------------------------------

CCGrid3D* CCGrid3D::gridWithSize(ccGridSize gridSize) {
    return created<CCGrid3D>([&](CCGrid3D* g) { return g->initWithSize(gridSize); });
}

CCGrid3D* CCGrid3D::gridWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flipped) {
    return created<CCGrid3D>([&](CCGrid3D* g) { return g->initWithSize(gridSize, texture, flipped); });
}

namespace {
std::size_t pointIndex(ccGridSize size, ccGridSize pos) {
    NS_ASSERT(pos.x >= 0 && pos.x <= size.x && pos.y >= 0 && pos.y <= size.y, "Invalid grid position");
    // Column-major, with Y + 1 points per column. For Y 10, point (2, 3) is 2·11 + 3 = 25, which
    // is floats 75 to 77.
    return std::size_t(pos.x) * std::size_t(size.y + 1) + std::size_t(pos.y);
}
std::size_t cellIndex(ccGridSize size, ccGridSize pos) {
    NS_ASSERT(pos.x >= 0 && pos.x < size.x && pos.y >= 0 && pos.y < size.y, "Invalid grid position");
    // Cell (x, y) sits at x·Y + y, the order in which the tiled build writes its cells.
    return std::size_t(pos.x) * std::size_t(size.y) + std::size_t(pos.y);
}
}  // namespace

ccVertex3F CCGrid3D::vertex(ccGridSize pos) const {
    const float* v = &vertices_[pointIndex(gridSize_, pos) * 3];
    return {v[0], v[1], v[2]};
}

ccVertex3F CCGrid3D::originalVertex(ccGridSize pos) const {
    const float* v = &originalVertices_[pointIndex(gridSize_, pos) * 3];
    return {v[0], v[1], v[2]};
}

void CCGrid3D::setVertex(ccGridSize pos, ccVertex3F vertex) {
    float* v = &vertices_[pointIndex(gridSize_, pos) * 3];
    v[0] = vertex.x;
    v[1] = vertex.y;
    v[2] = vertex.z;
}

void CCGrid3D::calculateVertexPoints() {
    const float width = float(texture_->pixelsWide());
    const float height = float(texture_->pixelsHigh());
    const float imageH = texture_->contentSize().height;
    const int X = gridSize_.x, Y = gridSize_.y;
    const std::size_t points = std::size_t(X + 1) * std::size_t(Y + 1);
    vertices_.assign(points * 3, 0);
    texCoordinates_.assign(points * 2, 0);
    indices_.assign(std::size_t(X) * std::size_t(Y) * 6, 0);

    for (int cx = 0; cx < X; ++cx) {
        for (int cy = 0; cy < Y; ++cy) {
            const float x1 = float(cx) * step_.x, x2 = x1 + step_.x;
            const float y1 = float(cy) * step_.y, y2 = y1 + step_.y;
            // By point index: a is bottom-left, b bottom-right, c top-right, d top-left. A corner
            // shared with a neighbouring cell gets the same values from each cell.
            const GLushort a = GLushort(cx * (Y + 1) + cy);
            const GLushort b = GLushort((cx + 1) * (Y + 1) + cy);
            const GLushort c = GLushort((cx + 1) * (Y + 1) + cy + 1);
            const GLushort d = GLushort(cx * (Y + 1) + cy + 1);
            // Two triangles, (a, b, d) and (b, c, d), stored at slot cy·X + cx.
            const GLushort tri[6] = {a, b, d, b, c, d};
            std::memcpy(&indices_[std::size_t(cy * X + cx) * 6], tri, sizeof tri);

            const GLushort corner[4] = {a, b, c, d};
            const float px[4] = {x1, x2, x2, x1};
            const float py[4] = {y1, y1, y2, y2};
            for (int k = 0; k < 4; ++k) {
                float* v = &vertices_[std::size_t(corner[k]) * 3];
                v[0] = px[k];
                v[1] = py[k];
                v[2] = 0;
                float* t = &texCoordinates_[std::size_t(corner[k]) * 2];
                // Divided by the texture's pixel size, not the content size, because the
                // power-of-two texture is larger.
                t[0] = px[k] / width;
                // A flipped texture mirrors y within the image height.
                t[1] = (isTextureFlipped_ ? imageH - py[k] : py[k]) / height;
            }
        }
    }
    // The originals start equal to the flat mesh.
    originalVertices_ = vertices_;
}

// ---- CCTiledGrid3D ------------------------------------------------------------------------------------

CCTiledGrid3D* CCTiledGrid3D::gridWithSize(ccGridSize gridSize) {
    return created<CCTiledGrid3D>([&](CCTiledGrid3D* g) { return g->initWithSize(gridSize); });
}

CCTiledGrid3D* CCTiledGrid3D::gridWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flipped) {
    return created<CCTiledGrid3D>([&](CCTiledGrid3D* g) { return g->initWithSize(gridSize, texture, flipped); });
}

namespace {
ccQuad3 quadAt(const float* f) {
    return {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}, {f[9], f[10], f[11]}};
}
}  // namespace

ccQuad3 CCTiledGrid3D::tile(ccGridSize pos) const { return quadAt(&vertices_[cellIndex(gridSize_, pos) * 12]); }

ccQuad3 CCTiledGrid3D::originalTile(ccGridSize pos) const {
    return quadAt(&originalVertices_[cellIndex(gridSize_, pos) * 12]);
}

void CCTiledGrid3D::setTile(ccGridSize pos, const ccQuad3& q) {
    // The order bl, br, tl, tr matches quadAt and the layout built below.
    const float f[12] = {q.bl.x, q.bl.y, q.bl.z, q.br.x, q.br.y, q.br.z, q.tl.x, q.tl.y, q.tl.z, q.tr.x, q.tr.y, q.tr.z};
    std::memcpy(&vertices_[cellIndex(gridSize_, pos) * 12], f, sizeof f);
}

void CCTiledGrid3D::calculateVertexPoints() {
    const float width = float(texture_->pixelsWide());
    const float height = float(texture_->pixelsHigh());
    const float imageH = texture_->contentSize().height;
    const int X = gridSize_.x, Y = gridSize_.y;
    const std::size_t cells = std::size_t(X) * std::size_t(Y);
    vertices_.assign(cells * 12, 0);
    texCoordinates_.assign(cells * 8, 0);
    indices_.assign(cells * 6, 0);

    float* v = vertices_.data();
    float* t = texCoordinates_.data();
    for (int cx = 0; cx < X; ++cx) {
        for (int cy = 0; cy < Y; ++cy) {
            const float x1 = float(cx) * step_.x, x2 = x1 + step_.x;
            // Not const: when the texture is flipped, y1 and y2 are mirrored for the texture
            // coordinates after the vertices are stored.
            float y1 = float(cy) * step_.y, y2 = y1 + step_.y;
            const float quad[12] = {x1, y1, 0, x2, y1, 0, x1, y2, 0, x2, y2, 0};
            std::memcpy(v, quad, sizeof quad);
            v += 12;
            if (isTextureFlipped_) {
                y1 = imageH - y1;
                y2 = imageH - y2;
            }
            const float tex[8] = {x1 / width, y1 / height, x2 / width, y1 / height,
                                  x1 / width, y2 / height, x2 / width, y2 / height};
            std::memcpy(t, tex, sizeof tex);
            t += 8;
        }
    }
    for (std::size_t q = 0; q < cells; ++q) {
        // Each cell owns four vertices, so cells can be pulled apart. b + 3 stays within GLushort
        // because of the grid-size assertion.
        const GLushort b = GLushort(q * 4);
        // Triangles (bl, br, tl) and (br, tl, tr).
        const GLushort tri[6] = {b, GLushort(b + 1), GLushort(b + 2), GLushort(b + 1), GLushort(b + 2),
                                 GLushort(b + 3)};
        std::memcpy(&indices_[q * 6], tri, sizeof tri);
    }
    originalVertices_ = vertices_;
}
