// UIDrawnView: a view that draws its content itself (the platform's
// drawRect:), with cairo into an RGBA image of its bounds' pixels that
// becomes its texture.
//
//   class Badge : public uikit::UIDrawnView {
//       void drawRect(uikit::UIGraphicsContext& g, CGRect) override {
//           g.addRoundedRect(bounds(), 6); g.clip();
//           g.fillLinearGradient({0, 0}, {0, 20}, top, bottom, false, true);
//       }
//   };
//
// The image is drawn again only when setNeedsDisplay() is called on the
// drawn view (not through a UIView pointer: moving a view does not redraw
// it), when its bounds' size or the screen's scale changes, and the
// texture is uploaded again only then or when the surface changed: never
// per frame. drawCount() counts the drawings.
//
// The context is in the view's points, y down, origin at the bounds' top
// left, starting clear. Text goes through FreeType (cg::Font): font names
// are the stand-in's (UIFont); a name holding a path takes the system font.
#pragma once

#include <string>

#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIRenderer.h"
#include "platform/uikit/UIView.h"

typedef struct _cairo cairo_t;

namespace uikit {

class UIGraphicsContext {
public:
    UIGraphicsContext(cairo_t* cr, float scale) : cr_(cr), scale_(scale) {}
    cairo_t* cairo() const { return cr_; }
    float scale() const { return scale_; }

    void saveGState();
    void restoreGState();
    void setFillColor(UIColor color);
    void fillRect(CGRect rect);
    void clearRect(CGRect rect);
    // Paths: added to the current path; fill/stroke/clip use and clear it.
    void addRect(CGRect rect);
    void addRoundedRect(CGRect rect, float radius);
    void moveTo(CGPoint p);
    void lineTo(CGPoint p);
    void addArc(CGPoint centre, float radius, float startAngle, float endAngle);
    void fillPath();
    void clip();
    void strokePath(UIColor color, float width, bool antialias = true);
    void strokeLine(CGPoint a, CGPoint b, UIColor color, float width, bool antialias = true);
    // A linear gradient over the clip, from `from` at `start` to `to` at
    // `end`, continued before the start and/or past the end when asked.
    void fillLinearGradient(CGPoint start, CGPoint end, UIColor from, UIColor to, bool extendBefore,
                            bool extendAfter);
    // A picture at its size in points, or stretched into a rectangle.
    void drawImage(const UIImage* image, CGPoint at, float alpha = 1);
    void drawImage(const UIImage* image, CGRect rect, float alpha = 1);
    // Text laid out in `rect` (lines broken at words), in the fill colour;
    // returns the size drawn.
    CGSize drawText(const std::string& text, CGRect rect, const UIFont& font, UIColor color,
                    UITextAlignment alignment = UITextAlignment::Left);

    // The size `text` takes in `font` broken into lines no wider than
    // `constraint.width` (and cut to whole lines of its height).
    static CGSize sizeOfText(const std::string& text, const UIFont& font, CGSize constraint);

private:
    cairo_t* cr_;
    float scale_;
};

class UIDrawnView : public UIView {
public:
    bool init(CGRect frame) { return UIView::init(frame); }
    // Draws the image again before the next frame (and asks for one).
    void setNeedsDisplay();
    // The view's drawing, once per change.
    virtual void drawRect(UIGraphicsContext& context, CGRect rect) {}
    unsigned drawCount() const { return drawCount_; }
    // The last image drawn: premultiplied RGBA rows, top first (tests).
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    // Draws the image now when it is out of date, at `scale` pixels a point.
    void renderIfNeeded(float scale);

    void drawContent(UIRenderer& renderer) override;

protected:
    void boundsSizeDidChange(CGSize oldSize) override;

private:
    bool dirty_ = true;
    float renderedScale_ = 0;
    CGSize renderedSize_{};
    unsigned drawCount_ = 0;
    std::vector<std::uint8_t> pixels_;
    int width_ = 0, height_ = 0;
    UITexture texture_;
    bool uploaded_ = false;
};

}  // namespace uikit
