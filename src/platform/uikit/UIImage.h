// UIImage: a decoded picture (PNG or JPEG) with its size in points, drawn
// from one GL texture per picture.
//
//   UIImage* up = UIImage::imageNamed("back-up.png");        // cached, +0
//   UIImage* bg = UIImage::imageWithContentsOfFile(path);     // not cached, +0
//   UIImage* box = up->stretchableImageWithLeftCapWidth(35, 28);
//
// imageNamed looks the name up in the main bundle ("name.png" when the name
// has no extension; on a screen of scale 2 "name@2x.ext" first, which gives
// an image of scale 2) and keeps the image for the process. A stretchable
// image shares its picture (and texture) with the image it was made from:
// the column right of the left cap and the row below the top cap stretch,
// the rest keeps its size (a cap of 0 stretches the whole width or height).
// Missing or undecodable files give nil.
//
// decodeNamedAhead(names) starts decoding pictures on worker threads that
// imageNamed will be asked for soon (a screen's layout while the program
// does other work): imageNamed then takes the decoded picture, waiting for
// its decode when it is still under way, instead of decoding it itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/foundation/Object.h"
#include "platform/uikit/UIKitTypes.h"

namespace uikit {

class UIRenderer;

class UIImage : public ns::Object {
public:
    static UIImage* imageNamed(const std::string& name);
    static UIImage* imageWithContentsOfFile(const std::string& path);
    // From decoded pixels (straight or premultiplied alpha) at a scale.
    static UIImage* imageWithImage(const cg::Image& image, float scale = 1);
    // Forgets the images imageNamed keeps, and those decoded ahead (tests;
    // memory warnings).
    static void purgeNamedImageCache();
    // Decodes these names' pictures (as imageNamed finds them) on worker
    // threads; names already kept or under way are skipped. Main thread.
    static void decodeNamedAhead(const std::vector<std::string>& names);

    UIImage* stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const;
    int leftCapWidth() const { return leftCap_; }
    int topCapHeight() const { return topCap_; }

    // Size in points (pixels / scale).
    CGSize size() const;
    float scale() const { return scale_; }
    // The picture's pixel size.
    int pixelWidth() const;
    int pixelHeight() const;
    // The premultiplied RGBA pixel at (x, y) of the picture (tests).
    UIColor pixelAt(int x, int y) const;

    // Draws the picture (stretching as set) into `rect` of the view being
    // drawn, tinted: white keeps the colours, a grey darkens them.
    void drawInRect(UIRenderer& renderer, CGRect rect, UIColor tint = UIColor::whiteColor()) const;

    std::string description() const override;

    struct Picture;
    bool init(std::shared_ptr<Picture> picture, float scale, int leftCap, int topCap);

private:
    std::shared_ptr<Picture> picture_;
    float scale_ = 1;
    int leftCap_ = 0;
    int topCap_ = 0;
};

}  // namespace uikit
