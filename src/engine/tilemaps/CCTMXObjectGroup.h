// CCTMXObjectGroup: an object group of a TMX map, kept as data: its name,
// its offset in pixels, its objects (dictionaries with "name" and "type"
// strings, "x" and "y" integers in pixels with y counted up from the map's
// bottom to the object's lower edge, "width" and "height" as written, and
// the object's own properties as strings) and its properties.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/plist/Value.h"

// Properties of a map, layer, group, object or tile: name -> value.
using CCTMXProperties = std::map<std::string, std::string>;

class CCTMXObjectGroup : public ns::Object {
public:
    bool init() { return true; }

    // The first object whose "name" is `name`; null if none.
    const ns::plist::Dictionary* objectNamed(const std::string& name) const;
    // The property's value; null if the group has no such property.
    const std::string* propertyNamed(const std::string& name) const;

    std::string groupName;
    CGPoint positionOffset;
    std::vector<ns::plist::Dictionary> objects;
    CCTMXProperties properties;
};
