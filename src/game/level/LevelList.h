#pragma once

#include "platform/plist/Value.h"

#include <string>
#include <vector>

class LevelBundle;

// The application's level list, the resource "airports" of type "plist": an
// array of dictionaries whose "bundle" string names a level bundle. A
// level's number is its position in the list, counted from 0.
class LevelList {
public:
    // The bundle names in list order; an item without a "bundle" string
    // gives an empty name (choosing it starts nothing). A value that is not
    // an array gives an empty list.
    static std::vector<std::string> bundleNames(ns::plist::Value const& list);

    // The main bundle's list; empty (and logged) when it is missing or
    // damaged.
    static std::vector<std::string> load();

    // An autoreleased LevelBundle for the level at `index`, or null when the
    // index is out of range or the item names no bundle.
    static LevelBundle* bundleForLevel(std::vector<std::string> const& names, int index);
};
