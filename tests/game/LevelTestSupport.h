// Helpers for the level tests: the fixture folder and scratch files.
#pragma once

#include "game/level/Airport.h"
#include "game/level/AirportParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace leveltest {

inline std::string fixture(std::string const& name)
{
    return std::string(VELMORA_TEST_DATA) + "/fixtures/" + name;
}

// A fresh folder for one test, removed with the object.
class ScratchDir {
public:
    ScratchDir()
    {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path()
                / ("velmora-level-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(ScratchDir const&) = delete;
    ScratchDir& operator=(ScratchDir const&) = delete;

    std::string path() const { return path_.string(); }

    std::string write(std::string const& relative, std::string const& content) const
    {
        auto p = path_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out << content;
        return p.string();
    }

private:
    std::filesystem::path path_;
};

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
