// Arbitrary bytes as a level's airport file: read by AirportParser as the
// builder does; what is accepted is checked and its paths and rolls used.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <unistd.h>

#include "game/level/AirportParser.h"
#include "game/level/LevelCheck.h"
#include "zentor/xml/ParserError.h"

namespace {

// One scratch file per process, removed at exit.
struct ScratchFile {
    std::string path = "/tmp/fuzz_game_level_" + std::to_string(::getpid()) + ".xml";
    ~ScratchFile() { std::remove(path.c_str()); }
};

std::string const& tempPath()
{
    static ScratchFile const file;
    return file.path;
}

float use(std::shared_ptr<Zentor::Path2D> const& path)
{
    if (!path)
        return 0.0f;
    return path->evaluate(0.5f).x + path->getTangent(0.25f).y + path->getLength();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::FILE* f = std::fopen(tempPath().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    AirportParser parser;
    try {
        parser.parseFile(tempPath());
    } catch (Zentor::XML::ParserError const&) {
        return 0; // every failure of a read must be a ParserError
    }
    Airport const& airport = *parser.airport;
    std::set<std::string> const sprites = {"cars", "cars night"};
    volatile std::size_t problems = LevelCheck::check(airport, &sprites).size();
    (void)problems;
    volatile float sink = 0.0f;
    for (auto const& r : airport.runways) {
        sink = sink + use(r->approachPath) + use(r->getLandingPath()) + use(r->getTakeOffPath());
        for (auto const& p : r->taxiPaths)
            sink = sink + use(p);
    }
    for (auto const& t : airport.trails)
        sink = sink + use(t->path);
    for (float t : {-1e9f, 0.0f, 200.0f, 1e9f})
        sink = sink + static_cast<float>(airport.traffic->getIncomingTraffic(GameTime(t)))
               + airport.traffic->getCurrentIntervalStart(GameTime(t)).seconds;
    return 0;
}
