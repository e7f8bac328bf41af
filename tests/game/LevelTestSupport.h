// Helpers for the level tests: the fixture folder and scratch files.
#pragma once

#include "game/level/Airport.h"
#include "game/level/AirportParser.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace leveltest {

inline std::string fixture(std::string const& name)
{
    return std::string(VELMORA_TEST_DATA) + "/fixtures/" + name;
}

// A fresh folder for one test, removed with the object.
using ScratchDir = testsupport::ScratchDir;

// Reads airport-file text through AirportParser (throws what it throws).
inline std::shared_ptr<Airport> readAirport(std::string const& xml)
{
    ScratchDir dir;
    std::string file = dir.write("airport.xml", xml);
    AirportParser parser;
    parser.parseFile(file);
    return parser.airport;
}

// An airport file with `body` inside the document element.
inline std::string airportXml(std::string const& body)
{
    return "<?xml version=\"1.0\"?>\n<airport>\n" + body + "\n</airport>\n";
}

} // namespace leveltest
