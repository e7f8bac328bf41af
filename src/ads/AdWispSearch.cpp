#include "ads/AdWispSearch.h"

#include <algorithm>
#include <cmath>

#include "ads/AdWispDelegate.h"
#include "ads/AdWispLocalizer.h"
#include "platform/uikit/UIGraphicsImage.h"
#include "platform/uikit/UIScreen.h"

using namespace uikit;

namespace {

const UIFont& labelFont() {
    static const UIFont f = UIFont::fontWithName("Helvetica", 9.5f);
    return f;
}

float screenScale() {
    const float s = UIScreen::mainScreen()->scale();
    return s > 0 ? s : 1;
}

}  // namespace

// ---- the search banner

void AdWispSearchAdView::setAd(AdWispAd* ad) {
    AdWispOldSchoolSingleAdView::setAd(ad);
    searchAdImage_ = nullptr;
    pictureLayout_ = Layout{};
    if (ad) makePicture();
    setNeedsDisplay();
}

void AdWispSearchAdView::makePicture() {
    AdWispAd* ad = this->ad();
    const CGRect b = bounds();
    if (b.size.width <= 0 || b.size.height <= 0) return;
    AdWispDelegateWrapper* colours = ad->delegate();

    // "Ads by AdWisp" at the right, centred on the height.
    const std::string label = AdWispLocalizer::sharedLocalizer()->localizedStringForKey("Ads by AdWisp");
    const CGSize labelSize =
        UIGraphicsContext::sizeOfText(label, labelFont(), CGSizeMake(kLabelMaxWidth, b.size.height));
    const CGRect labelRect = CGRectMake(b.size.width - 4 - labelSize.width, (b.size.height - labelSize.height) * 0.5f,
                                        labelSize.width, labelSize.height * kLabelHeightFactor);

    // The tile, and a search bar from its right edge to 4 before the label.
    UIImage* tile = ad->userImage();
    const CGRect tileRect = rectForTileImage(tile, b);
    const float barX = tileRect.origin.x + tileRect.size.width;
    const CGRect barRect = CGRectMake(barX, 0, std::max(0.f, labelRect.origin.x - 4 - barX), b.size.height);
    auto bar = ns::makeRef<UISearchBar>(barRect);
    bar->setTintColor(colours ? colours->adBackgroundColor() : UIColor{0.443f, 0.514f, 0.631f, 1});
    bar->setPlaceholder(ad->text().value_or(""));
    const float scale = screenScale();
    ns::Ref<UIImage> barPicture = bar->imageOfBar(scale);

    ns::Ref<UIImageView> background = AdWispSearchBar::tileImageViewWithFrame(b, tile, bar.get());
    const UIColor ink = colours ? colours->primaryTextColor() : UIColor::whiteColor();
    ns::Ref<UIImage> picture = imageFromDrawing(b.size, scale, [&](UIGraphicsContext& g) {
        if (background && background->image()) g.drawImage(background->image(), CGPointZero);
        if (barPicture) g.drawImage(barPicture.get(), barRect);
        g.drawText(label, labelRect, labelFont(), ink);
    });
    if (!picture) return;
    searchAdImage_ = ns::makeRef<UIImageView>(picture.get());
    searchAdImage_->setFrame(b);
    pictureLayout_ = Layout{tileRect, barRect, labelRect};
}

void AdWispSearchAdView::drawRect(UIGraphicsContext& g, CGRect) {
    AdWispAd* ad = this->ad();
    if (!ad || !ad->readyForDisplay()) return;
    noteFirstRender();
    if (searchAdImage_) g.drawImage(searchAdImage_->image(), CGPointZero);
    ad->loadAccountingPixel();
}

void AdWispSearchAdView::clickDidHappen() {
    AdWispAd* ad = this->ad();
    if (!ad) return;
    ns::Ref<AdWispAd> keep(ad);
    ns::Ref<AdWispSearchAdView> self(this);
    const std::optional<std::string> placeholder = ad->searchPlaceholder() ? ad->searchPlaceholder() : ad->text();
    if (AdWispAdDelegate* owner = ad->adDelegate()) owner->displaySearchWithAd(ad, placeholder, ad->searchHelpURL());
}

// ---- the search bar

ns::Ref<UIImageView> AdWispSearchBar::tileImageViewWithFrame(CGRect frame, UIImage* image, UISearchBar* searchBar) {
    const float scale = screenScale();
    const CGSize size = frame.size;
    const int w = int(std::ceil(std::max(0.f, size.width) * scale));
    const int h = int(std::ceil(std::max(0.f, size.height) * scale));
    ns::Ref<UIImage> column;
    if (searchBar && w > 0 && h > 0) {
        // The bar's first pixel column at every x.
        const cg::Image bar = pixelsOfImage(searchBar->imageOfBar(scale).get());
        if (bar.width > 0) {
            cg::Image repeated;
            repeated.width = std::uint32_t(w);
            repeated.height = std::uint32_t(h);
            repeated.alphaInfo = cg::AlphaInfo::PremultipliedLast;
            repeated.pixels.resize(std::size_t(w) * std::size_t(h) * 4);
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* src = bar.pixel(0, std::uint32_t(std::min(y, int(bar.height) - 1)));
                std::uint8_t* row = repeated.pixels.data() + std::size_t(y) * std::size_t(w) * 4;
                for (int x = 0; x < w; ++x) std::copy_n(src, 4, row + std::size_t(x) * 4);
            }
            column = ns::Ref<UIImage>(UIImage::imageWithImage(repeated, scale));
        }
    }
    ns::Ref<UIImage> picture = imageFromDrawing(size, scale, [&](UIGraphicsContext& g) {
        if (column) g.drawImage(column.get(), CGPointZero);
        if (image)
            AdWispOldSchoolSingleAdView::drawTileImage(
                g, image,
                AdWispOldSchoolSingleAdView::rectForTileImage(image, CGRectMake(0, 0, size.width, size.height)));
    });
    auto view = ns::makeRef<UIImageView>(frame);
    view->setImage(picture.get());
    return view;
}

bool AdWispSearchBar::initWithFrame(CGRect frame, UIImage* tileImage) {
    if (!UIView::init(frame)) return false;
    const CGRect b = bounds();
    CGRect barFrame = b;
    if (tileImage) {
        const CGRect tile = AdWispOldSchoolSingleAdView::rectForTileImage(tileImage, b);
        const float x = tile.origin.x + tile.size.width;
        barFrame = CGRectMake(x, 0, std::max(0.f, b.size.width - x), b.size.height);
    }
    searchBar_ = ns::makeRef<UISearchBar>(barFrame);
    searchBar_->setTintColor(UIColor::blackColor());
    if (tileImage) {
        background_ = tileImageViewWithFrame(b, tileImage, searchBar_.get());
        addSubview(background_.get());
    }
    searchBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    searchBar_->setAutocorrectionType(1);
    searchBar_->setAutocapitalizationType(0);
    searchBar_->setShowsCancelButton(true);
    addSubview(searchBar_.get());
    return true;
}
