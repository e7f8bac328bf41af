// Search ads: a banner that looks like a search field, and the search page
// it opens.
//
// AdWispSearchAdView draws a picture made once when it takes its ad: the
// ad's tile at the left over a background repeated from the search bar's
// first column, a search bar (tinted with the publisher's background colour,
// the ad's text as placeholder) and "Ads by AdWisp" at the right. Its first
// drawing fires the ad's pixels; a tap asks the slot's controller to open
// the search page (displaySearchWithAd).
//
// AdWispSearchBar wraps a UISearchBar (black tint, Cancel shown) and, with a
// tile image, puts the tile at its left over the same repeated background.
//
// AdWispSearchViewController is the search page (below).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ads/AdWispInterstitialAd.h"  // complete for the page base's members
#include "ads/AdWispModal.h"
#include "ads/AdWispSingleAdView.h"
#include "ads/AdWispURLDownload.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UISearchBar.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIView.h"
#include "platform/webkit/UIWebView.h"

class AdWispSearchAdView : public AdWispOldSchoolSingleAdView {
public:
    static constexpr float kLabelMaxWidth = 40, kLabelHeightFactor = 2.2f;

    void setAd(AdWispAd* ad) override;
    // A search banner has no action icon.
    void setActionIcon(uikit::UIImage*) override {}
    void drawRect(uikit::UIGraphicsContext& g, CGRect rect) override;
    void clickDidHappen() override;

    uikit::UIImageView* searchAdImage() const { return searchAdImage_.get(); }
    // Where the parts of the picture went (tests).
    struct Layout {
        CGRect tile{}, searchBar{}, label{};
    };
    const Layout& pictureLayout() const { return pictureLayout_; }

private:
    void makePicture();
    ns::Ref<uikit::UIImageView> searchAdImage_;
    Layout pictureLayout_;
};

class AdWispSearchBar : public uikit::UIView {
public:
    bool initWithFrame(CGRect frame, uikit::UIImage* tileImage);
    bool init(CGRect frame, uikit::UIImage* tileImage) { return initWithFrame(frame, tileImage); }

    // The bar's picture's first column repeated across `frame`'s width with
    // the tile drawn at its place (rectForTileImage), as an image view with
    // that frame.
    static ns::Ref<uikit::UIImageView> tileImageViewWithFrame(CGRect frame, uikit::UIImage* image,
                                                              uikit::UISearchBar* searchBar);

    uikit::UISearchBar* searchBar() const { return searchBar_.get(); }
    uikit::UIImageView* tileBackground() const { return background_.get(); }
    uikit::UISearchBarDelegate* delegate() const { return searchBar_->delegate(); }
    void setDelegate(uikit::UISearchBarDelegate* delegate) { searchBar_->setDelegate(delegate); }
    const std::string& text() const { return searchBar_->text(); }
    void setText(const std::string& text) { searchBar_->setText(text); }
    const std::string& placeholder() const { return searchBar_->placeholder(); }
    void setPlaceholder(const std::string& text) { searchBar_->setPlaceholder(text); }
    void setShowsCancelButton(bool shows) { searchBar_->setShowsCancelButton(shows, true); }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override { return searchBar_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return searchBar_->resignFirstResponder(); }

private:
    ns::Ref<uikit::UISearchBar> searchBar_;
    ns::Ref<uikit::UIImageView> background_;
};

// AdWispSearchViewController: the full-screen search page (slides in).
//
// The search bar at the top (the ad's tile at its left), suggestions in a
// table below it, and an optional help page (a web view over the table
// while the field is empty). Each change of the text asks the ad's
// suggestion URL for that text ("&query=" and the publisher's demographic
// pairs appended); a reply counts only while the field still holds its
// text, and its {"data":[...]} strings become the rows (other entries are
// skipped). A search (Return, or a row) clicks the ad once with the
// publisher's demographic data and "query"; the ad's landing page then
// opens over this page, and closing it closes this page too. Cancel closes
// the page. The help page shows web pages only (http, https, about).
//
// While a search runs the bar takes no touches and no keys, and nothing
// gives them back: neither a late suggestion failure nor a second search.
class AdWispSearchViewController : public AdWispModalViewController,
                                   public uikit::UISearchBarDelegate,
                                   public uikit::UITableViewDataSource,
                                   public uikit::UITableViewDelegate,
                                   public uikit::UIWebViewDelegate,
                                   public AdWispURLDownloadDelegate {
public:
    static constexpr float kSpinnerSize = 25;

    bool init();

    float searchBarHeight() const { return searchBarHeight_; }
    void setSearchBarHeight(float height) { searchBarHeight_ = height; }
    uikit::UIImage* tileImage() const { return tileImage_.get(); }
    void setTileImage(uikit::UIImage* image) { tileImage_ = ns::Ref<uikit::UIImage>(image); }
    const std::optional<std::string>& placeholderText() const { return placeholderText_; }
    void setPlaceholderText(std::optional<std::string> text) { placeholderText_ = std::move(text); }
    const std::optional<std::string>& suggestionUrl() const { return suggestionUrl_; }
    void setSuggestionUrl(std::optional<std::string> url) { suggestionUrl_ = std::move(url); }
    const std::optional<std::string>& webpageURL() const { return webpageURL_; }
    void setWebpageURL(std::optional<std::string> url) { webpageURL_ = std::move(url); }

    // Keeps the ad and its banner and takes the screen (slide).
    void presentFromView(uikit::UIView* adView, AdWispAd* ad, AdWispDelegateWrapper* delegate);
    // Clicks the ad with "query" = text; nothing for nullopt or while a
    // search runs.
    void performSearch(const std::optional<std::string>& text);

    // The suggestion strings of a reply; nullopt unless it is a JSON object
    // whose "data" is a non-empty array (non-string entries are skipped).
    static std::optional<std::vector<std::string>> suggestionsFromReply(std::string_view reply);
    // The suggestion URL for a text, with the demographic pairs.
    static std::string suggestionURLForText(const std::string& suggestionUrl, const std::string& text,
                                            const std::vector<std::pair<std::string, std::string>>& demographics);

    // Table.
    int numberOfSectionsInTableView(uikit::UITableView*) const { return 1; }
    int numberOfRowsInSection(uikit::UITableView* tableView, int section) override;
    uikit::UITableViewCell* cellForRowAtIndexPath(uikit::UITableView* tableView, uikit::NSIndexPath path) override;
    void didSelectRowAtIndexPath(uikit::UITableView* tableView, uikit::NSIndexPath path) override;
    // Search bar.
    void searchBarTextDidChange(uikit::UISearchBar* searchBar, const std::string& text) override;
    void searchBarSearchButtonClicked(uikit::UISearchBar* searchBar) override;
    void searchBarCancelButtonClicked(uikit::UISearchBar* searchBar) override;
    // Suggestion downloads.
    void suggestionDownloadDidSucceed(AdWispURLDownload* download);
    void suggestionDownloadDidFail(AdWispURLDownload* download);
    void downloadDidSucceed(AdWispURLDownload* download) override { suggestionDownloadDidSucceed(download); }
    void downloadDidFail(AdWispURLDownload* download) override { suggestionDownloadDidFail(download); }
    // The help page: http, https and about only (its address comes from the ad server).
    bool webViewShouldStartLoadWithRequest(uikit::UIWebView* webView, const web::Request& request,
                                           web::NavigationType type) override;
    // Keyboard notices (the desktop sends none: the table keeps its height).
    void keyboardDidShow(ns::Object* notification);
    void keyboardWillHide(ns::Object* notification);

    // The page.
    void loadViewWithBounds(CGRect bounds) override;
    void landingPageDidAppear() override;
    void landingPageWillDisappear() override;
    void landingPageDidDisappear() override;
    bool shouldDismissWhenChildIsDismissed() const override { return true; }
    void didReceiveMemoryWarning() override;

    AdWispSearchBar* searchBar() const { return searchBar_.get(); }
    uikit::UITableView* suggestionTable() const { return suggestionTable_.get(); }
    const std::vector<std::string>& suggestionList() const { return suggestionList_; }
    uikit::UIWebView* webView() const { return webView_.get(); }
    uikit::UIActivityIndicatorView* spinner() const { return spinner_.get(); }
    std::size_t activeSuggestionDownloadCount() const { return activeSuggestionDownloads_.size(); }
    AdWispAd* originalAd() const { return originalAd_.get(); }
    bool searching() const { return searching_; }

protected:
    ~AdWispSearchViewController() override;

private:
    void endDownload(AdWispURLDownload* download);
    void cancelDownloads();
    void stopObservingKeyboard();

    ns::Ref<AdWispSearchBar> searchBar_;
    float searchBarHeight_ = 44;
    ns::Ref<uikit::UIImage> tileImage_;
    std::optional<std::string> placeholderText_, suggestionUrl_, webpageURL_;
    ns::Ref<uikit::UITableView> suggestionTable_;
    std::vector<std::string> suggestionList_;
    std::map<AdWispURLDownload*, ns::Ref<AdWispURLDownload>> activeSuggestionDownloads_;
    ns::Ref<uikit::UIWebView> webView_;
    ns::Ref<AdWispAd> originalAd_;
    ns::Ref<uikit::UIView> originalAdView_;
    ns::Ref<uikit::UIActivityIndicatorView> spinner_;
    bool searching_ = false;
    bool observingKeyboard_ = false;
};
