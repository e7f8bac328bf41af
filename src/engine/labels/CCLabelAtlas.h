// CCLabelAtlas: an atlas node that shows a string with one cell per byte of
// a fixed-grid character map (the first cell is `startCharMap`, then row by
// row). The director's frame-rate display is one; menus show them too
// (CCMenuItemAtlasFont), through the label interface.
#pragma once

#include <string>

#include "engine/labels/CCLabel.h"
#include "engine/nodes/CCAtlasNode.h"

class CCLabelAtlas : public CCAtlasNode, public CCLabelProtocol {
public:
    CCLabelAtlas() = default;

    // False (nil) when the map cannot be loaded or a cell size is not positive.
    bool initWithString(const std::string& string, const std::string& charMapFile, int itemWidth, int itemHeight,
                        char startCharMap);
    static CCLabelAtlas* labelAtlasWithString(const std::string& string, const std::string& charMapFile,
                                              int itemWidth, int itemHeight, char startCharMap);

    void setString(const std::string& string) override;
    const std::string& string() const override { return string_; }

    void updateAtlasValues() override;
    void draw() override;

private:
    std::string string_;
    char mapStartChar_ = 0;
};
