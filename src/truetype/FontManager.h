// FontManager: the process-wide registry of TrueType fonts shipped in the
// engine's loading bundle (CCConfiguration::loadingBundle), used without
// installing them in the system.
//
//   ZFont* f = FontManager::sharedManager()->zFontWithName("Velmora", 24);  // +0 or null
//
// A name is looked up as "<name>.ttf" in the bundle, and only when that is
// missing as a file named exactly <name>. Names are remembered only once
// their font has loaded, so a name that found nothing is looked up again on
// the next call. Fonts are kept for the life of the process, one per file.
//
// Font files are untrusted: CGFont refuses broken sfnt structure, and fonts
// whose 'name' or 'cmap' table is missing, of an unknown version or runs
// past its bytes are refused here (logged), as if the file were not there.
//
// Threads: sharedManager() may be called from any thread; everything else
// belongs to the thread that draws text (the main thread).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/coregraphics/CGFont.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "truetype/ZFont.h"

class FontManager : public ns::Object {
public:
    // Made on first use; never fails.
    static FontManager* sharedManager();

    // Finds the name in the loading bundle and loads its file; remembers
    // name -> file on success.
    bool loadFont(const std::string& name);
    // Loads the font file (replacing an earlier font of the same path).
    bool loadFontURL(const std::string& path);

    // +0, or null when the name finds no loadable font.
    ZFont* zFontWithName(const std::string& name, float pointSize);
    ZFont* zFontWithURL(const std::string& path, float pointSize);
    // Not retained for the caller; null as above.
    CGFont* fontWithName(const std::string& name);
    // Every loaded font.
    std::vector<ns::Ref<CGFont>> copyAllFonts() const;

private:
    std::map<std::string, ns::Ref<CGFont>> fonts_;  // file path -> font
    std::map<std::string, std::string> urls_;       // name as asked -> file path
};
