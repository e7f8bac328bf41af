// Every layout of the bundle loads: each is made from assets/layouts, and
// each binds all its outlets and actions to an owner of the class it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/shell/ShellSupport.h"
#include "game/moregames/MoreGamesViewController.h"
#include "game/play/PopupView.h"
#include "game/results/ResultsClasses.h"
#include "platform/bundle/Bundle.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINib.h"

namespace fs = std::filesystem;

namespace {

// The classes that own layouts (the screens, the score-cell factory, ...)
// register themselves here as they are written: a layout whose owner class
// is not registered fails below.
void registerLayoutOwners() {
    PopupView::registerClass();
    shell::registerLayoutOwners();
    MoreGamesViewController::registerClasses();
    results::registerResultsClasses();
}

TEST(AssetsLayouts, EveryLayoutOfTheBundleLoadsAgainstItsOwner) {
    ns::AutoreleasePool pool;
    registerLayoutOwners();
    const fs::path resources = fs::path(VELMORA_BUILD_DIR) / "Resources";
    ns::Bundle::setMainBundlePath(resources.string());
    // Every source file made it into the bundle.
    std::vector<std::string> sources;
    for (const auto& entry : fs::directory_iterator(fs::path(VELMORA_SOURCE_DIR) / "assets" / "layouts"))
        if (entry.path().extension() == ".layout") sources.push_back(entry.path().stem().string());
    const std::vector<std::string> names = uikit::UINib::layoutNames();
    for (const auto& s : sources) EXPECT_NE(std::find(names.begin(), names.end(), s), names.end()) << s;

    for (const auto& name : names) {
        SCOPED_TRACE(name);
        try {
            const std::string owner = uikit::UINib::ownerClassOfFile(resources / (name + ".layout"));
            ns::Ref<ns::Object> instance;
            if (!owner.empty()) {
                instance = ns::adopt(uikit::ClassRegistry::make(owner));
                ASSERT_TRUE(instance) << name << ".layout names the owner class " << owner
                                      << ", which is not registered";
            }
            const auto objects = uikit::UINib::loadNibNamed(name, instance);
            EXPECT_FALSE(objects.empty());
        } catch (const uikit::LayoutError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    uikit::UIApplication::resetSharedApplication();
    ns::Bundle::setMainBundlePath("");
}

}  // namespace
