// UIPageControl: a row of dots, one per page, the current one opaque and
// the others at a third of it; hidden for a single page when asked. Drawn
// with cairo (UIDrawnView): dots of 6 points, 10 apart.
#pragma once

#include "platform/uikit/UIDrawnView.h"

namespace uikit {

class UIPageControl : public UIDrawnView {
public:
    bool init(CGRect frame);
    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    // The width (and the height) the dots of `pages` pages need.
    static CGSize sizeForNumberOfPages(int pages);

    void drawRect(UIGraphicsContext& g, CGRect rect) override;

private:
    void updateHidden();
    int pages_ = 0, current_ = 0;
    bool hidesForSinglePage_ = false;
};

}  // namespace uikit
