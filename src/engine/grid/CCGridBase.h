// The grid runtime: the off-screen mesh a node may carry (CCNode::grid).
//
// A node whose grid is active is not drawn to the screen directly: visit()
// calls beforeDraw(), which turns to a 2D projection of the window and sends
// every drawing call into the grid's texture through the grabber's
// framebuffer; then afterDraw(node), which ends that, turns to the 3D
// projection with the device orientation (and the node's camera), and draws
// the texture onto the grid's mesh. The grid effects move the mesh's
// vertices (CCGrid3D: one continuous mesh) or its tiles (CCTiledGrid3D:
// independent quads).
//
// afterDraw() puts back the viewport and projection matrix it found in
// beforeDraw(), so a grid leaves the frame as it was (the director may run
// the 2D projection; a grid inside another grid's or a render texture's
// drawing goes on with theirs). The framebuffer that was bound is bound again
// after the grab.
//
// A bare CCGridBase (init()) has no texture and draws nothing; the meshes
// come from CCGrid3D and CCTiledGrid3D.
#pragma once

#include <GLES/gl.h>

#include <string>
#include <vector>

#include "engine/base/ccTypes.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

class CCNode;
class CCTexture2D;

// An OpenGL ES framebuffer object that renders into a texture.
class CCGrabber : public ns::Object {
public:
    CCGrabber() = default;
    // Generates the framebuffer (a context must be current).
    bool init();

    // Attaches the texture as colour attachment 0 once, to check it: an
    // incomplete framebuffer throws ns::Exception("Frame Grabber", "Could not
    // attach texture to framebuffer"), with the previous binding restored.
    void grab(CCTexture2D* texture);
    // Binds the framebuffer (remembering the one bound) and clears it to
    // transparent black.
    void beforeRender(CCTexture2D* texture);
    // Binds the remembered framebuffer again.
    void afterRender(CCTexture2D* texture);

    GLuint fbo() const { return fbo_; }
    GLint oldFBO() const { return oldFBO_; }

protected:
    ~CCGrabber() override;

private:
    GLuint fbo_ = 0;
    GLint oldFBO_ = 0;
};

// The currently bound framebuffer object name.
GLint ccBoundFramebuffer();

class CCGridBase : public ns::Object {
public:
    CCGridBase();

    // A bare grid: no texture, nothing drawn.
    bool init() { return true; }
    // A texture of the window's size (power-of-two sides, at least 8; RGB565
    // when the view is RGB565, else RGBA8888). Fails "Invalid grid size" for
    // a size that is not positive or whose mesh 16-bit indices cannot reach.
    bool initWithSize(ccGridSize gridSize);
    bool initWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flipped);

    bool active() const { return active_; }
    // Turning the grid off (even when it is off) puts back the director's projection.
    void setActive(bool active);
    int reuseGrid() const { return reuseGrid_; }
    void setReuseGrid(int n) { reuseGrid_ = n; }
    ccGridSize gridSize() const { return gridSize_; }
    CGPoint step() const { return step_; }
    void setStep(CGPoint step) { step_ = step; }
    CCTexture2D* texture() const { return texture_.get(); }
    void setTexture(CCTexture2D* texture);
    CCGrabber* grabber() const { return grabber_.get(); }
    void setGrabber(CCGrabber* grabber);
    bool isTextureFlipped() const { return isTextureFlipped_; }
    // Recomputes the mesh when the value changes.
    void setIsTextureFlipped(bool flipped);

    // Starts rendering into the grid's texture.
    virtual void beforeDraw();
    // Ends rendering into the texture and draws the mesh for `target`.
    virtual void afterDraw(CCNode* target);

    // The mesh: abstract here (ns::Exception "GridBase", "Abstract class
    // needs implementation").
    virtual void blit();
    virtual void reuse();
    virtual void calculateVertexPoints();

    void set2DProjection();
    void set3DProjection();
    void applyLandscape();

    std::string description() const override;

protected:
    ~CCGridBase() override;

    bool active_ = false;
    int reuseGrid_ = 0;
    ccGridSize gridSize_;
    ns::Ref<CCTexture2D> texture_;
    CGPoint step_;
    ns::Ref<CCGrabber> grabber_;
    bool isTextureFlipped_ = false;

private:
    // What beforeDraw() found, put back by afterDraw().
    GLint savedViewport_[4] = {};
    GLfloat savedProjection_[16] = {};
    bool saved_ = false;
};

// Shared by the two meshes: the buffers and the indexed draw.
class CCGridMesh : public CCGridBase {
public:
    // Copies the current vertices into the originals while reuseGrid > 0
    // (one reuse used up).
    void reuse() override;
    void blit() override;

    const std::vector<float>& vertices() const { return vertices_; }
    const std::vector<float>& originalVertices() const { return originalVertices_; }
    const std::vector<float>& texCoordinates() const { return texCoordinates_; }
    const std::vector<GLushort>& indices() const { return indices_; }

protected:
    std::vector<float> texCoordinates_;
    std::vector<float> vertices_;
    std::vector<float> originalVertices_;
    std::vector<GLushort> indices_;
};

// A continuous mesh of (x + 1) x (y + 1) shared points.
class CCGrid3D : public CCGridMesh {
public:
    static CCGrid3D* gridWithSize(ccGridSize gridSize);
    static CCGrid3D* gridWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flipped);

    // The point (i, j), 0 <= i <= x, 0 <= j <= y.
    ccVertex3F vertex(ccGridSize pos) const;
    ccVertex3F originalVertex(ccGridSize pos) const;
    void setVertex(ccGridSize pos, ccVertex3F vertex);

    void calculateVertexPoints() override;
};

// Independent quads, one per cell.
class CCTiledGrid3D : public CCGridMesh {
public:
    static CCTiledGrid3D* gridWithSize(ccGridSize gridSize);
    static CCTiledGrid3D* gridWithSize(ccGridSize gridSize, CCTexture2D* texture, bool flipped);

    // The quad of cell (i, j), 0 <= i < x, 0 <= j < y.
    ccQuad3 tile(ccGridSize pos) const;
    ccQuad3 originalTile(ccGridSize pos) const;
    void setTile(ccGridSize pos, const ccQuad3& coords);

    void calculateVertexPoints() override;
};
