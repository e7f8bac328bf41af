/*
 * Draws a search-style banner and runs the full-screen search page its click opens. The banner
 * composes the ad's tile, a rendered search bar and a localized label into one cached picture when
 * the ad is set, and its click passes the ad to the ad's delegate. AdWispSearchBar fills the space
 * behind its bar with the bar's first pixel column, repeated, under the tile.
 * AdWispSearchViewController holds the bar, a suggestion table filled from downloads keyed by the
 * typed text, and an optional help web page. Between landingPageDidAppear and
 * landingPageWillDisappear it follows the keyboard; performSearch clicks the original ad once with
 * the query and the user's demographic data, then locks the bar and shows a spinner.
 */
#include "ads/AdWispSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ads/AdWispAd.h"
#include "ads/AdWispDelegate.h"
#include "ads/AdWispLocalizer.h"
#include "kova/KJSONDeserializer.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/NSNotificationCenter.h"
#include "platform/uikit/UIGraphicsImage.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITableViewCell.h"

using namespace uikit;

namespace {

const UIFont& labelFont() {
    // Built once, on first use, and shared by every banner.
    static const UIFont f = UIFont::fontWithName("Helvetica", 9.5f);
    return f;
}

float screenScale() {
    const float s = UIScreen::mainScreen()->scale();
    // A zero or negative screen scale falls back to 1, so the pixel sizes below never come out as
    // zero.
    return s > 0 ? s : 1;
}

}  // namespace

// ---- the search banner

void AdWispSearchAdView::setAd(AdWispAd* ad) {
    AdWispOldSchoolSingleAdView::setAd(ad);
    // Cleared before rebuilding, so a null ad or a failed drawing leaves nothing stale to draw.
    searchAdImage_ = nullptr;
    pictureLayout_ = Layout{};
    if (ad) makePicture();
    setNeedsDisplay();
}

void AdWispSearchAdView::makePicture() {
    AdWispAd* ad = this->ad();
    const CGRect b = bounds();
    // With empty bounds no picture is made; drawRect then draws nothing but still counts the
    // render and the accounting pixel.
    if (b.size.width <= 0 || b.size.height <= 0) return;
    AdWispDelegateWrapper* colours = ad->delegate();

    // "Ads by AdWisp" at the right, centred on the height.
    const std::string label = AdWispLocalizer::sharedLocalizer()->localizedStringForKey("Ads by AdWisp");
    const CGSize labelSize =
        UIGraphicsContext::sizeOfText(label, labelFont(), CGSizeMake(kLabelMaxWidth, b.size.height));
    // The label sits 4 points from the right edge and is centred on the height: with 320×50 bounds
    // and a 60×12 label, its origin is (256, 19).
    const CGRect labelRect = CGRectMake(b.size.width - 4 - labelSize.width, (b.size.height - labelSize.height) * 0.5f,
                                        labelSize.width, labelSize.height * kLabelHeightFactor);

    // The tile, and a search bar from its right edge to 4 before the label.
    UIImage* tile = ad->userImage();
    const CGRect tileRect = rectForTileImage(tile, b);
    const float barX = tileRect.origin.x + tileRect.size.width;
    // The bar runs from the tile's right edge to 4 points before the label, clamped at 0: with the
    // tile ending at 50 and the label at 256, it is 202 wide.
    const CGRect barRect = CGRectMake(barX, 0, std::max(0.f, labelRect.origin.x - 4 - barX), b.size.height);
    auto bar = ns::makeRef<UISearchBar>(barRect);
    // With no delegate the bar takes a fixed grey-blue tint and the label is white.
    bar->setTintColor(colours ? colours->adBackgroundColor() : UIColor{0.443f, 0.514f, 0.631f, 1});
    bar->setPlaceholder(ad->text().value_or(""));
    const float scale = screenScale();
    ns::Ref<UIImage> barPicture = bar->imageOfBar(scale);

    ns::Ref<UIImageView> background = AdWispSearchBar::tileImageViewWithFrame(b, tile, bar.get());
    const UIColor ink = colours ? colours->primaryTextColor() : UIColor::whiteColor();
    // Drawn bottom to top: the tile background, then the bar, then the label.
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
    // Nothing is drawn or counted until the ad reports itself ready; each draw after that calls
    // the ad's accounting pixel.
    if (!ad || !ad->readyForDisplay()) return;
    noteFirstRender();
    if (searchAdImage_) g.drawImage(searchAdImage_->image(), CGPointZero);
    ad->loadAccountingPixel();
}

void AdWispSearchAdView::clickDidHappen() {
    AdWispAd* ad = this->ad();
    if (!ad) return;
    // The ad and the banner are held while the ad's delegate works, as showing the search may
    // release either.
    ns::Ref<AdWispAd> keep(ad);
    ns::Ref<AdWispSearchAdView> self(this);
    // The ad's search placeholder wins, and its text is used when it has none.
    const std::optional<std::string> placeholder = ad->searchPlaceholder() ? ad->searchPlaceholder() : ad->text();
    if (AdWispAdDelegate* owner = ad->adDelegate()) owner->displaySearchWithAd(ad, placeholder, ad->searchHelpURL());
}

// ---- the search bar

ns::Ref<UIImageView> AdWispSearchBar::tileImageViewWithFrame(CGRect frame, UIImage* image, UISearchBar* searchBar) {
    const float scale = screenScale();
    const CGSize size = frame.size;
    // Sizes are in device pixels: a 320×44 frame at scale 2 gives a 640×88 image.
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
                // Row y copies the bar's pixel (0, y) across the whole width; a bar shorter than
                // the frame repeats its last row below.
                const std::uint8_t* src = bar.pixel(0, std::uint32_t(std::min(y, int(bar.height) - 1)));
                std::uint8_t* row = repeated.pixels.data() + std::size_t(y) * std::size_t(w) * 4;
                for (int x = 0; x < w; ++x) std::copy_n(src, 4, row + std::size_t(x) * 4);
            }
            // Four bytes per pixel, premultiplied RGBA; with no bar, or a bar image of no width,
            // the background is just the tile over transparency.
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
    // The bar starts where the tile ends, and without a tile it fills the whole width.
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
        // The background is added before the bar, so the bar draws on top of it.
        addSubview(background_.get());
    }
    searchBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    searchBar_->setAutocorrectionType(1);
    searchBar_->setAutocapitalizationType(0);
    searchBar_->setShowsCancelButton(true);
    addSubview(searchBar_.get());
    return true;
}

// ---- the search page

namespace {
// The keyboard notification and its bounds key are matched by these names, as strings.
constexpr const char* kKeyboardDidShow = "UIKeyboardDidShowNotification";
constexpr const char* kKeyboardBoundsKey = "UIKeyboardBoundsUserInfoKey";

const UIFont& cellFont() {
    static const UIFont f = UIFont::fontWithName("Helvetica", 15);
    return f;
}

// The height of a keyboard-bounds text "{{x, y}, {w, h}}", if it is one.
std::optional<float> keyboardHeight(ns::Object* notification) {
    auto* n = dynamic_cast<NSNotification*>(notification);
    if (!n) return std::nullopt;
    auto it = n->userInfo().find(kKeyboardBoundsKey);
    if (it == n->userInfo().end() || !it->second.isString()) return std::nullopt;
    float x = 0, y = 0, w = 0, h = 0;
    // Only a text of the form "{{0, 0}, {320, 216}}" is read, giving 216; x, y and the width are
    // not used.
    if (std::sscanf(it->second.asString().c_str(), "{{%f, %f}, {%f, %f}}", &x, &y, &w, &h) != 4) return std::nullopt;
    // An infinite, NaN or negative height is refused, so the table is never resized from it.
    if (!std::isfinite(h) || h < 0) return std::nullopt;
    return h;
}
}  // namespace

bool AdWispSearchViewController::init() { return AdWispModalViewController::init(); }

AdWispSearchViewController::~AdWispSearchViewController() {
    stopObservingKeyboard();
    cancelDownloads();
    // Delegates and the data source are cleared so views that outlive the page cannot call back
    // into it.
    if (searchBar_) searchBar_->setDelegate(nullptr);
    if (webView_) webView_->setDelegate(nullptr);
    if (suggestionTable_) {
        suggestionTable_->setDataSource(nullptr);
        suggestionTable_->setDelegate(nullptr);
    }
    if (spinner_) spinner_->stopAnimating();
}

void AdWispSearchViewController::presentFromView(UIView* adView, AdWispAd* ad, AdWispDelegateWrapper* delegate) {
    // The ad is held so performSearch can click it; the banner is held until the page disappears.
    originalAd_ = ns::Ref<AdWispAd>(ad);
    originalAdView_ = ns::Ref<UIView>(adView);
    commandeerScreenFromAdView(adView, 2, delegate);
}

void AdWispSearchViewController::loadViewWithBounds(CGRect bounds) {
    UIView* container = modalContentView();
    if (!container) return;
    container->setBackgroundColor(UIColor::darkGrayColor());
    const float w = bounds.size.width, barHeight = searchBarHeight_;
    searchBar_ = ns::makeRef<AdWispSearchBar>(CGRectMake(0, 0, w, barHeight), tileImage_.get());
    searchBar_->setDelegate(this);
    searchBar_->setPlaceholder(placeholderText_.value_or(""));
    searchBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    container->addSubview(searchBar_.get());

    // Everything below the bar: with 480 points of height and a 44-point bar, a 436-point area
    // starting at y 44.
    const CGRect below = CGRectMake(0, barHeight, w, std::max(0.f, bounds.size.height - barHeight));
    suggestionTable_ = ns::makeRef<UITableView>(below);
    suggestionTable_->setDataSource(this);
    suggestionTable_->setDelegate(this);
    suggestionTable_->setScrollEnabled(true);
    // Hidden until a reply brings at least one suggestion.
    suggestionTable_->setHidden(true);
    suggestionTable_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    container->addSubview(suggestionTable_.get());
    // Drops suggestion downloads left from an earlier view.
    cancelDownloads();

    // The help page's address comes from the ad server: web pages only.
    if (webpageURL_ && !AdWispFlexAd::isWebURL(*webpageURL_))
        ns::Log("<AdWisp> Search help page refused (not http or https): %@", *webpageURL_);
    else if (webpageURL_) {
        // Added after the table, so the help page covers it until typing sends it back.
        webView_ = ns::makeRef<UIWebView>(below);
        webView_->setDelegate(this);
        webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        webView_->loadRequest(web::Request{.url = *webpageURL_});
        container->addSubview(webView_.get());
    }
}

void AdWispSearchViewController::landingPageDidAppear() {
    AdWispModalViewController::landingPageDidAppear();
    // The flag keeps a repeated appearance from adding the observers twice.
    if (!observingKeyboard_) {
        auto* center = NSNotificationCenter::defaultCenter();
        center->addObserver(this, NS_SEL(AdWispSearchViewController::keyboardDidShow), kKeyboardDidShow);
        center->addObserver(this, NS_SEL(AdWispSearchViewController::keyboardWillHide), UIKeyboardWillHideNotification);
        observingKeyboard_ = true;
    }
    // The keyboard comes up at once, but not while a search is under way, which keeps the bar from
    // being edited again.
    if (searchBar_ && !searching_) searchBar_->becomeFirstResponder();
}

void AdWispSearchViewController::landingPageWillDisappear() {
    // Observers go before the base class runs its disappearance, so no keyboard change reaches a
    // page that is leaving.
    stopObservingKeyboard();
    AdWispModalViewController::landingPageWillDisappear();
}

void AdWispSearchViewController::landingPageDidDisappear() {
    // Closed for good: the slot's controller keeps this page until the next
    // search, and the page must not keep the slot (and so itself) alive, nor
    // hear late suggestions.
    cancelDownloads();
    originalAdView_ = nullptr;
    // The help page's process goes with the page (a new one comes with the next search).
    if (webView_) webView_->releasePage();
    AdWispModalViewController::landingPageDidDisappear();
}

void AdWispSearchViewController::stopObservingKeyboard() {
    // A second call does nothing, so the destructor may call it after landingPageWillDisappear
    // already has.
    if (!observingKeyboard_) return;
    observingKeyboard_ = false;
    NSNotificationCenter::defaultCenter()->removeObserver(this, kKeyboardDidShow);
    NSNotificationCenter::defaultCenter()->removeObserver(this, UIKeyboardWillHideNotification);
}

void AdWispSearchViewController::keyboardDidShow(ns::Object* notification) {
    UIView* container = modalContentView();
    auto h = keyboardHeight(notification);
    // Without a readable height the table keeps its frame.
    if (!container || !suggestionTable_ || !h) return;
    const CGRect b = container->bounds();
    // The table ends above the keyboard: 480 - 44 - 216 gives 220 points.
    suggestionTable_->setFrame(
        CGRectMake(0, searchBarHeight_, b.size.width, std::max(0.f, b.size.height - searchBarHeight_ - *h)));
}

void AdWispSearchViewController::keyboardWillHide(ns::Object*) {
    UIView* container = modalContentView();
    if (!container || !suggestionTable_) return;
    const CGRect b = container->bounds();
    // The table gets back the full height below the bar.
    suggestionTable_->setFrame(
        CGRectMake(0, searchBarHeight_, b.size.width, std::max(0.f, b.size.height - searchBarHeight_)));
}

std::string AdWispSearchViewController::suggestionURLForText(
    const std::string& suggestionUrl, const std::string& text,
    const std::vector<std::pair<std::string, std::string>>& demographics) {
    // The base is joined with "&", so it is expected to carry a query already; the text and each
    // demographic key and value are URL-encoded.
    std::string url = suggestionUrl + "&query=" + AdWispURLDownload::encodeURL(text);
    for (const auto& [key, value] : demographics)
        url += "&" + AdWispURLDownload::encodeURL(key) + "=" + AdWispURLDownload::encodeURL(value);
    return url;
}

void AdWispSearchViewController::searchBarTextDidChange(UISearchBar*, const std::string& text) {
    ns::Ref<AdWispSearchViewController> keep(this);
    if (webView_ && modalContentView()) {
        // An empty field shows the help page; any text puts it behind the suggestions.
        if (text.empty())
            modalContentView()->bringSubviewToFront(webView_.get());
        else
            modalContentView()->sendSubviewToBack(webView_.get());
    }
    if (suggestionUrl_ && !text.empty()) {
        AdWispDelegateWrapper* wrapper = pubDelegate();
        auto download = ns::makeRef<AdWispURLDownload>();
        download->setDelegate(this);
        // The text is the download's identifier, matched against the field when the reply comes
        // back.
        download->setIdentifier(text);
        activeSuggestionDownloads_[download.get()] = download;
        // Each change starts a new download and earlier ones keep running; replies for old text
        // are thrown away on arrival.
        download->loadContentsOfURLAtString(suggestionURLForText(
            *suggestionUrl_, text,
            wrapper ? wrapper->userDemographicInfo() : std::vector<std::pair<std::string, std::string>>{}));
        return;
    }
    // An empty field, or no suggestion URL, hides the table and empties its list.
    if (suggestionTable_) suggestionTable_->setHidden(true);
    suggestionList_.clear();
    if (suggestionTable_) suggestionTable_->reloadData();
}

std::optional<std::vector<std::string>> AdWispSearchViewController::suggestionsFromReply(std::string_view reply) {
    auto dictionary = KJSONDeserializer().deserializeAsDictionary(reply);
    if (!dictionary) return std::nullopt;
    auto it = dictionary->find("data");
    // A reply needs a non-empty "data" array; anything else gives nullopt.
    if (it == dictionary->end() || !it->second.isArray() || it->second.asArray().empty()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& entry : it->second.asArray())
        if (entry.isString()) out.push_back(entry.asString());
    return out;
}

void AdWispSearchViewController::suggestionDownloadDidSucceed(AdWispURLDownload* download) {
    ns::Ref<AdWispSearchViewController> keep(this);
    // A download no longer in the map (cancelled or ended) is ignored.
    if (!activeSuggestionDownloads_.count(download)) return;
    ns::Ref<AdWispURLDownload> held(download);
    // Only the reply for what the field holds now counts.
    if (searchBar_ && download->identifier() == searchBar_->text()) {
        suggestionList_.clear();
        // An empty or unreadable reply empties the list, while the table stays shown or hidden as
        // it was.
        if (auto list = suggestionsFromReply(download->text()); list && !list->empty()) {
            if (suggestionTable_) suggestionTable_->setHidden(false);
            suggestionList_ = std::move(*list);
        }
        if (suggestionTable_) suggestionTable_->reloadData();
    }
    // Every reply ends its download, whether it matched the field or not.
    endDownload(download);
}

void AdWispSearchViewController::suggestionDownloadDidFail(AdWispURLDownload* download) {
    ns::Ref<AdWispSearchViewController> keep(this);
    if (!activeSuggestionDownloads_.count(download)) return;
    ns::Ref<AdWispURLDownload> held(download);
    // A failure gives the bar its touches back, but never during a search:
    // that would allow a second search and a second click.
    if (searchBar_ && !searching_) searchBar_->setUserInteractionEnabled(true);
    endDownload(download);
}

void AdWispSearchViewController::endDownload(AdWispURLDownload* download) {
    auto it = activeSuggestionDownloads_.find(download);
    if (it == activeSuggestionDownloads_.end()) return;
    // Moved out before the erase, so the download stays alive through cancel.
    ns::Ref<AdWispURLDownload> d = std::move(it->second);
    activeSuggestionDownloads_.erase(it);
    d->cancel();
}

void AdWispSearchViewController::cancelDownloads() {
    // The map is emptied first, so any callback during a cancel finds no entry and returns.
    auto downloads = std::move(activeSuggestionDownloads_);
    activeSuggestionDownloads_.clear();
    for (auto& [_, d] : downloads) d->cancel();
}

int AdWispSearchViewController::numberOfRowsInSection(UITableView*, int) { return int(suggestionList_.size()); }

UITableViewCell* AdWispSearchViewController::cellForRowAtIndexPath(UITableView* tableView, NSIndexPath path) {
    const std::string text =
        path.row >= 0 && std::size_t(path.row) < suggestionList_.size() ? suggestionList_[std::size_t(path.row)] : "";
    // The reuse identifier is the suggestion itself, so a cell is reused only for the same text.
    UITableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(text);
    if (!cell) cell = ns::create<UITableViewCell>(UITableViewCellStyle::Default, text);
    cell->textLabel()->setText(text);
    cell->textLabel()->setFont(cellFont());
    return cell;
}

void AdWispSearchViewController::didSelectRowAtIndexPath(UITableView* tableView, NSIndexPath path) {
    UITableViewCell* cell = tableView->cellForRowAtIndexPath(path);
    // A row with no cell (off screen) starts no search.
    if (!cell) return;
    performSearch(cell->textLabel()->text());
}

void AdWispSearchViewController::searchBarSearchButtonClicked(UISearchBar* bar) {
    // A null bar gives nullopt, which performSearch ignores.
    performSearch(bar ? std::optional<std::string>(bar->text()) : std::nullopt);
}

void AdWispSearchViewController::searchBarCancelButtonClicked(UISearchBar*) {
    ns::Ref<AdWispSearchViewController> keep(this);
    if (searchBar_) searchBar_->resignFirstResponder();
    // The keyboard is dismissed before the page gives up the screen.
    relinquishScreen();
}

void AdWispSearchViewController::performSearch(const std::optional<std::string>& text) {
    // searching_ is never cleared here, so each page clicks its ad at most once.
    if (!text || searching_) return;
    ns::Ref<AdWispSearchViewController> keep(this);
    searching_ = true;
    if (searchBar_) {
        searchBar_->setUserInteractionEnabled(false);
        searchBar_->setShowsCancelButton(false);
        // Keys no longer edit the field: nothing could search again.
        searchBar_->resignFirstResponder();
    }
    ns::plist::Dictionary data;
    if (AdWispDelegateWrapper* wrapper = pubDelegate())
        for (const auto& [key, value] : wrapper->userDemographicInfo()) data[key] = value;
    data["query"] = *text;
    if (originalAd_) originalAd_->clickWithData(data);

    UIView* container = modalContentView();
    CGPoint centre{};
    if (suggestionTable_) {
        const CGRect f = suggestionTable_->frame();
        // The spinner is centred on where the table was; with no table it sits at (0, 0).
        centre = CGPointMake(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2);
        suggestionTable_->removeFromSuperview();
    }
    if (webView_) webView_->removeFromSuperview();
    if (searchBar_) searchBar_->setText(*text);
    // Without a container the click still counts, and the bar still shows the query, but no
    // spinner is shown.
    if (!container) return;
    spinner_ = ns::makeRef<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::White);
    spinner_->setFrame(CGRectMake(0, 0, kSpinnerSize, kSpinnerSize));
    spinner_->setCenter(centre);
    container->addSubview(spinner_.get());
    spinner_->startAnimating();
}

bool AdWispSearchViewController::webViewShouldStartLoadWithRequest(UIWebView*, const web::Request& request,
                                                                   web::NavigationType) {
    // Only http and https addresses, and "about:" pages, may load; any other scheme is logged and
    // refused.
    if (AdWispFlexAd::isWebURL(request.url) || request.url.rfind("about:", 0) == 0) return true;
    ns::Log("<AdWisp> Search help page: refused %@", request.url);
    return false;
}

void AdWispSearchViewController::didReceiveMemoryWarning() {
    if (webView_) {
        // The delegate is cleared before the view goes, so late callbacks from the dropped help
        // page do not reach this page.
        webView_->setDelegate(nullptr);
        webView_->removeFromSuperview();
        webView_ = nullptr;
    }
    AdWispModalViewController::didReceiveMemoryWarning();
}
