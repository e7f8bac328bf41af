/*
 * Locates a level's resource bundle either by resource name or by folder path and records the
 * level name. Each kind of level resource maps to a path inside that bundle, with phone or
 * large-screen images chosen by the screen width.
 */
#include "game/level/LevelBundle.h"

#include "platform/bundle/Device.h"

#include <filesystem>

LevelBundle* LevelBundle::bundleWithName(std::string const& name)
{
    return ns::createWith<LevelBundle>([&](LevelBundle* b) { return b->initWithName(name); });
}

LevelBundle* LevelBundle::bundleWithPath(std::string const& path)
{
    return ns::createWith<LevelBundle>([&](LevelBundle* b) { return b->initWithPath(path); });
}

bool LevelBundle::initWithName(std::string const& name)
{
    bundle_ = ns::Bundle::mainBundle()->bundleForResource(name);
    name_ = name;
    return true;
}

bool LevelBundle::initWithPath(std::string const& path)
{
    bundle_ = ns::Bundle::bundleWithPath(path);
    std::string p = path;
    // Trailing slashes are stripped first so that stem() sees the folder name rather than an empty
    // last component; a lone "/" is kept.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    std::string stem = std::filesystem::path(p).stem().string();
    auto dash = stem.find('-');
    // Only the first dash splits the name: "03-Old-Harbor" gives "Old-Harbor". A stem with no dash
    // is kept whole.
    name_ = dash == std::string::npos ? stem : stem.substr(dash + 1);
    return true;
}

std::string LevelBundle::pathForResource(std::string const& name, std::string const& type) const
{
    // A null bundle (missing folder) yields an empty path for every resource.
    return bundle_ ? bundle_->pathForResource(name, type) : std::string();
}

bool LevelBundle::isPhoneSizedScreen()
{
    // The width is compared exactly, so only a screen reported as exactly 480 points wide counts
    // as phone-sized.
    return ns::DeviceProfile::current().screenSize.width == 480.0f;
}

std::string LevelBundle::airportPath() const
{
    return pathForResource("airport", "xml");
}

std::string LevelBundle::backgroundImagePath() const
{
    return pathForResource(isPhoneSizedScreen() ? "iPhone_bg" : "bg", "png");
}

std::string LevelBundle::nightImagePath() const
{
    return pathForResource(isPhoneSizedScreen() ? "iPhone_night" : "night", "png");
}

std::string LevelBundle::playScreenImage() const
{
    return pathForResource("bg", "png");
}

std::string LevelBundle::iconImagePath() const
{
    std::string icon = pathForResource("icon", "png");
    // An empty icon path falls back to the background path, which may itself be empty.
    return icon.empty() ? backgroundImagePath() : icon;
}

std::string LevelBundle::description() const
{
    std::string text = "<";
    text += className();
    text += " = ";
    text += addressString();
    text += " | name = ";
    text += name_;
    text += '>';
    return text;
}
