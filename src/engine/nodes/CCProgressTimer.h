// CCProgressTimer: a node showing part of a sprite's texture by a percentage:
// a pie slice swept from 12 o'clock (radial, counter-clockwise or clockwise)
// or a bar growing from one edge. It keeps a small interleaved vertex array
// (position, float colour, texture coordinate) and draws it in one call: a
// triangle fan for the radial types, a strip for the bars.
//
// The vertices are built by the first percentage change after creation, or
// after a type or sprite change; until then nothing is drawn. The sprite
// supplies texture, colour, opacity, blend function and flips; a change of
// its colour or opacity reaches the vertices at the next draw.
#pragma once

#include <string>
#include <vector>

#include "engine/base/ccTypes.h"
#include "engine/nodes/CCNode.h"
#include "platform/foundation/Ref.h"

class CCSprite;
class CCTexture2D;

enum CCProgressTimerType {
    kCCProgressTimerTypeRadialCCW = 0,
    kCCProgressTimerTypeRadialCW = 1,
    kCCProgressTimerTypeHorizontalBarLR = 2,
    kCCProgressTimerTypeHorizontalBarRL = 3,
    kCCProgressTimerTypeVerticalBarBT = 4,
    kCCProgressTimerTypeVerticalBarTB = 5,
};

class CCProgressTimer : public CCNode {
public:
    CCProgressTimer();

    // Autoreleased; null when the image cannot be loaded.
    static CCProgressTimer* progressWithFile(const std::string& filename);
    static CCProgressTimer* progressWithTexture(CCTexture2D* texture);
    bool initWithFile(const std::string& filename);
    bool initWithTexture(CCTexture2D* texture);

    int type() const { return type_; }
    // A new type drops the vertices (rebuilt by the next percentage change).
    void setType(int type);
    float percentage() const { return percentage_; }
    // Clamped to 0-100; the same value again does nothing.
    void setPercentage(float percentage);
    CCSprite* sprite() const { return sprite_.get(); }
    // A new sprite drops the vertices.
    void setSprite(CCSprite* sprite);

    void updateProgress();
    void updateRadial();
    void updateBar();
    // Writes the sprite's colour and opacity into every vertex.
    void updateColor();
    // Corner i (0-3) of the unit square in the sweep's order, for the radial
    // types; (0, 0) otherwise.
    CGPoint boundaryTexCoord(unsigned index) const;
    // A texture point (u right, v down, up to maxS / maxT) in the node's space.
    ccVertex2F vertexFromTexCoord(CGPoint texCoord) const;

    const std::vector<ccV2F_C4F_T2F>& vertexData() const { return vertexData_; }
    int vertexDataCount() const { return int(vertexData_.size()); }

    void draw() override;

protected:
    ~CCProgressTimer() override;

private:
    // Sets vertex i's texture coordinate and position (flipped like the sprite).
    void setVertex(std::size_t i, CGPoint texCoord);
    CGPoint flipped(CGPoint texCoord) const;

    int type_ = kCCProgressTimerTypeRadialCCW;
    float percentage_ = 0;
    ns::Ref<CCSprite> sprite_;
    std::vector<ccV2F_C4F_T2F> vertexData_;
    // What updateColor last wrote.
    ccColor3B drawnColor_;
    std::uint8_t drawnOpacity_ = 0;
    bool drawnPremultiplied_ = false;
};
