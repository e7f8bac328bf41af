// Finding what a screen shows in its view tree: a button by title, a label
// holding some text.
#pragma once

#include <string>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

namespace viewsearch {

// The first button (depth first) whose current title is `title`, or null.
inline uikit::UIButton* buttonTitled(uikit::UIView* root, std::string const& title) {
    if (auto* b = dynamic_cast<uikit::UIButton*>(root); b && b->currentTitle() == title) return b;
    for (auto const& sub : root->subviews())
        if (uikit::UIButton* inner = buttonTitled(sub.get(), title)) return inner;
    return nullptr;
}

// Whether a label in the tree holds `text`.
inline bool showsText(uikit::UIView* root, std::string const& text) {
    if (auto* l = dynamic_cast<uikit::UILabel*>(root); l && l->text().find(text) != std::string::npos) return true;
    for (auto const& sub : root->subviews())
        if (showsText(sub.get(), text)) return true;
    return false;
}

}  // namespace viewsearch
