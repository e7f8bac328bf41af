/*
 * Reads the level list from the main bundle, turns it into bundle names and resolves a chosen
 * level number to its bundle. load logs and returns an empty list when the list cannot be found or
 * read, and bundleForLevel takes the names load returned, so a damaged list offers no levels.
 */
#include "game/level/LevelList.h"

#include "game/level/LevelBundle.h"

#include "platform/bundle/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/plist/PropertyList.h"

#include <exception>

std::vector<std::string> LevelList::bundleNames(ns::plist::Value const& list)
{
    std::vector<std::string> names;
    if (!list.isArray())
        return names;
    for (auto const& item : list.asArray()) {
        ns::plist::Value const* bundle = item.find("bundle");
        // Pushing an empty name instead of skipping the item keeps every later name at its list
        // position, so level numbers stay aligned.
        names.push_back(bundle && bundle->isString() ? bundle->asString() : std::string());
    }
    return names;
}

std::vector<std::string> LevelList::load()
{
    std::string path = ns::Bundle::mainBundle()->pathForResource("airports", "plist");
    if (path.empty()) {
        ns::Log("Level list \"airports.plist\" is missing");
        return {};
    }
    try {
        ns::plist::Value list = ns::plist::readFile(path);
        if (!list.isArray())
            ns::Log("Level list \"airports.plist\" is not an array");
        return bundleNames(list);
    } catch (std::exception const& e) {
        ns::Log("Level list \"airports.plist\" cannot be read: %s", e.what());
        return {};
    }
}

LevelBundle* LevelList::bundleForLevel(std::vector<std::string> const& names, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= names.size() || names[index].empty())
        return nullptr;
    return LevelBundle::bundleWithName(names[index]);
}
