// Pictures drawn in code: a cairo context of a size in points at a scale,
// whose result becomes a UIImage (premultiplied, scale as given).
//
//   ns::Ref<uikit::UIImage> badge = uikit::imageFromDrawing({40, 20}, 2, [](uikit::UIGraphicsContext& g) {
//       g.setFillColor(uikit::UIColor::redColor());
//       g.fillRect(CGRectMake(0, 0, 40, 20));
//   });
//
// The context starts clear, in points, y down. Sizes that round to no pixel
// (or above 4096 pixels a side) give nullptr.
#pragma once

#include <functional>

#include "platform/coregraphics/CGImage.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIDrawnView.h"
#include "platform/uikit/UIImage.h"

namespace uikit {

ns::Ref<UIImage> imageFromDrawing(CGSize size, float scale, const std::function<void(UIGraphicsContext&)>& draw);

// The picture's pixels as a premultiplied RGBA image (empty for nullptr).
cg::Image pixelsOfImage(const UIImage* image);

}  // namespace uikit
