// One row of the high-score list (ScoreCell, from the layout "ScoreCell")
// and the factory that makes and fills rows for the table view kit.
//
// A row shows the list position ("1.", "2.", ...: the position replaces any
// rank the data carries), the alias, the score as "$1,234,567" and the flag
// "<country code in lower case>.png" of the bundle (no file, no flag). The
// player's own new result is drawn in bold white, the others in plain
// white at 0.9.
#pragma once

#include <cstdint>
#include <string>

#include "kova/KOVATableView.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINibOwner.h"
#include "platform/uikit/UITableViewCell.h"

class ScoreCell : public uikit::UITableViewCell {
public:
    bool init();

    uikit::UILabel* rankLabel() const { return rankLabel_.get(); }
    void setRankLabel(uikit::UILabel* l) { rankLabel_ = l; }
    uikit::UILabel* aliasLabel() const { return aliasLabel_.get(); }
    void setAliasLabel(uikit::UILabel* l) { aliasLabel_ = l; }
    uikit::UILabel* scoreLabel() const { return scoreLabel_.get(); }
    void setScoreLabel(uikit::UILabel* l) { scoreLabel_ = l; }
    uikit::UIImageView* flagImageView() const { return flagImageView_.get(); }
    void setFlagImageView(uikit::UIImageView* v) { flagImageView_ = v; }

    void nibBindings(uikit::NibBindings& bindings) override;

private:
    ns::Ref<uikit::UILabel> rankLabel_;
    ns::Ref<uikit::UILabel> aliasLabel_;
    ns::Ref<uikit::UILabel> scoreLabel_;
    ns::Ref<uikit::UIImageView> flagImageView_;
};

class ScoreCellFactory : public ns::Object, public uikit::NibOwner, public KOVATableViewCellFactory {
public:
    static constexpr const char* kCellNibName = "ScoreCell";
    static constexpr float kRowHeight = 24.0f;

    bool init() { return true; }

    // "1,234,567" (grouping by thousands, "-" before negatives).
    static std::string formatScore(std::int64_t value);

    uikit::UITableViewCell* createCellForItem(const KOVAItem& item) override;
    void updateCell(uikit::UITableViewCell* cell, const KOVAItem& item, unsigned index) override;
    float heightForItem(const KOVAItem&) override { return kRowHeight; }

    void updateScoreCell(ScoreCell* cell, const std::string& rank, const std::string& alias, std::int64_t score,
                         const std::string& countryCode);
    void updateHighlightForCell(ScoreCell* cell, bool highlight);

    void nibBindings(uikit::NibBindings& bindings) override {}
};
