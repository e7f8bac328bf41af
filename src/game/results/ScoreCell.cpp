/*
 * Builds and fills high-score rows. createCellForItem loads a new cell from the "ScoreCell" layout
 * and tags it for reuse by the item's class. updateCell fills the cell from either a Score object
 * or a dictionary item. Both paths set text and flag through updateScoreCell and font and colour
 * through updateHighlightForCell. Afterwards the rank label is always overwritten with the row's
 * position.
 */
#include "game/results/ScoreCell.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "kova/Score.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINib.h"

using uikit::UIColor;
using uikit::UIFont;

bool ScoreCell::init()
{
    return UITableViewCell::init(uikit::UITableViewCellStyle::Default, "Score");
}

void ScoreCell::nibBindings(uikit::NibBindings& b)
{
    UITableViewCell::nibBindings(b);
    b.outlet("rankLabel", rankLabel_);
    b.outlet("aliasLabel", aliasLabel_);
    b.outlet("scoreLabel", scoreLabel_);
    b.outlet("flagImageView", flagImageView_);
}

std::string ScoreCellFactory::formatScore(std::int64_t value)
{
    const bool negative = value < 0;
    // Through unsigned so that the smallest value has a magnitude too.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it. For
        // "1234567" (size 7) that is i=1 and i=4, giving "1,234,567".
        if (i && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return negative ? "-" + out : out;
}

uikit::UITableViewCell* ScoreCellFactory::createCellForItem(const KOVAItem& item)
{
    auto objects = uikit::UINib::loadNibNamed(kCellNibName, this);
    // If the layout yields no objects, or its first object is not a table cell, no row is made.
    if (objects.empty())
        return nullptr;
    auto* cell = dynamic_cast<uikit::UITableViewCell*>(objects.front().get());
    if (!cell)
        return nullptr;
    // Rows are reused among items of one class only.
    cell->setReuseIdentifier(KOVAItemClassName(item));
    cell->retain();
    return ns::autoreleased(cell);
}

namespace {

// A flag is "<cc>.png" for a code of two ASCII letters; anything else (an
// empty code, a path, a long text from the server) has no flag.
std::string flagName(const std::string& countryCode)
{
    if (countryCode.size() != 2)
        return {};
    std::string name;
    for (char c : countryCode) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return {};
        name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return name + ".png";
}

} // namespace

void ScoreCellFactory::updateScoreCell(ScoreCell* cell, const std::string& rank, const std::string& alias,
                                       std::int64_t score, const std::string& countryCode)
{
    // Each outlet may be unbound in the layout, so every write first checks that it exists.
    if (cell->rankLabel())
        cell->rankLabel()->setText(rank);
    if (cell->aliasLabel())
        cell->aliasLabel()->setText(alias);
    if (cell->scoreLabel())
        cell->scoreLabel()->setText("$" + formatScore(score));
    if (cell->flagImageView()) {
        const std::string name = flagName(countryCode);
        // An empty name sets no image, which clears the flag a reused row showed before.
        cell->flagImageView()->setImage(name.empty() ? nullptr : uikit::UIImage::imageNamed(name));
    }
}

void ScoreCellFactory::updateHighlightForCell(ScoreCell* cell, bool highlight)
{
    const UIFont font = highlight ? UIFont::boldSystemFontOfSize(17.0f) : UIFont::systemFontOfSize(17.0f);
    // Both states use 17 pt; the highlighted row is bold and pure white, the others plain and at
    // white 0.9.
    const UIColor colour = highlight ? UIColor::whiteColor() : UIColor::colorWithWhite(0.9f, 1.0f);
    for (uikit::UILabel* label : {cell->rankLabel(), cell->aliasLabel(), cell->scoreLabel()}) {
        if (!label)
            continue;
        label->setFont(font);
        label->setTextColor(colour);
    }
}

void ScoreCellFactory::updateCell(uikit::UITableViewCell* tableCell, const KOVAItem& item, unsigned index)
{
    // Cells of any other class are left untouched.
    auto* cell = dynamic_cast<ScoreCell*>(tableCell);
    if (!cell)
        return;
    if (Score* score = item.object<Score>()) {
        updateScoreCell(cell, ns::format("%i", score->rank()), score->alias(), score->score(), score->countryCode());
        updateHighlightForCell(cell, score->newEntry());
    } else if (item.isDictionary()) {
        // A missing key or a non-string value reads as empty text.
        auto text = [&](const char* key) {
            const auto* v = item.find(key);
            return v && v->isString() ? v->asString() : std::string();
        };
        std::int64_t value = 0;
        // The score may be an integer, a real or text. A real is clamped inside the int64 range
        // before the cast, and NaN stays 0. Text is read as base-10 digits.
        if (const auto* v = item.find("score")) {
            if (v->isInteger())
                value = v->asInteger();
            else if (v->isReal() && !std::isnan(v->asReal()))
                value = static_cast<std::int64_t>(std::clamp(v->asReal(), -9.2e18, 9.2e18));
            else if (v->isString())
                value = std::strtoll(v->asString().c_str(), nullptr, 10);
        }
        bool highlight = false;
        // Any nonzero number highlights the row; a missing or non-number value does not.
        if (const auto* v = item.find("newEntry"); v && v->isNumber())
            highlight = v->toDouble() != 0;
        updateScoreCell(cell, text("rank"), text("alias"), value, text("countryCode"));
        updateHighlightForCell(cell, highlight);
    } else {
        // The cell's labels keep their previous text, except the position written below.
        ns::Log("Invalid score item: %@", item.debugString());
    }
    // The position replaces the rank set above: index 0 shows "1.", index 24 shows "25.".
    if (cell->rankLabel())
        cell->rankLabel()->setText(ns::format("%i.", static_cast<int>(index) + 1));
}
