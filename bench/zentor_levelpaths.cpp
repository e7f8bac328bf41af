// A level-sized file (forty paths of twenty cubic pieces, in runway elements
// like the airport files) read three ways:
//   ReadAndFlatten  - delegating reader, path text parsed, flattened and
//                     re-keyed by length as the level reader does it
//                     (fromPathByLength(sequence, 0.001, 1.0))
//   ReadOnly        - the same reader keeping the path text only
//   BareLibxml2Sax  - libxml2's SAX2 parse of the same file, no work per event
// ReadAndFlattenOverBareSax runs ReadAndFlatten and BareLibxml2Sax
// alternately in one run and reports each one's wall and CPU time per read
// and their ratios (read and flatten / bare SAX); a level should read well
// within one 1/60 s frame (16.7 ms), the benchmark file in under 1 ms.
// PointMapsOfALevel is the one-off cost of the getPoints() map views.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zentor/2d/PicewiseLinearPath2D.h"
#include "zentor/xml/DelegatingParser.h"
#include "zentor/xml/StringParser.h"
#include "zentor/xml/svg/PathParser.h"

using namespace Zentor;
using namespace Zentor::XML;

namespace {

constexpr int PATHS = 40;
constexpr int PIECES = 20;

std::string levelFile()
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\"?>\n<airport>\n";
    for (int p = 0; p < PATHS; ++p) {
        if (p % 4 == 0)
            out << (p ? "</runway>\n" : "") << "<runway><name>R" << p / 4 << "</name>\n";
        out << "<taxiPath>M " << 100 + p * 20 << " " << 100 + p * 10;
        // A meandering stroke of smooth cubic pieces, each about 40 units.
        for (int i = 0; i < PIECES; ++i) {
            float a = static_cast<float>(p * 0.3 + i * 0.5);
            float dx = 30 * std::cos(a), dy = 30 * std::sin(a);
            out << " c " << dx * 0.3f << " " << dy * 0.3f - 8 << " " << dx * 0.7f << " " << dy * 0.7f + 8 << " "
                << dx << " " << dy;
        }
        out << "</taxiPath>\n";
    }
    out << "</runway>\n</airport>\n";
    return out.str();
}

// The level file, written once per run and removed at exit.
struct LevelFile {
    std::string path = "/tmp/bench_zentor_level_" + std::to_string(::getpid()) + ".xml";
    LevelFile() { std::ofstream(path) << levelFile(); }
    ~LevelFile() { std::remove(path.c_str()); }
};

std::string const& levelPath()
{
    static LevelFile const file;
    return file.path;
}

class RunwayReader : public DelegatingParser {
public:
    RunwayReader(Handler h, bool flatten) : DelegatingParser(h), flatten(flatten)
    {
        auto factory = std::make_shared<NamedParserFactory>();
        factory->setParser("name", std::make_shared<StringParser>(handlerFor(&RunwayReader::handleName)));
        factory->setParser("taxiPath", std::make_shared<StringParser>(handlerFor(&RunwayReader::handlePath)));
        factories.push_back(factory);
    }
    void startDelegateElement(Element const&) override
    {
        texts.clear();
        paths.clear();
    }
    void endDelegateElement(std::string const&, Namespace const&) override {}
    void handleName(DelegateParser const& p) { name = dynamic_cast<StringParser const&>(p).value; }
    void handlePath(DelegateParser const& p)
    {
        std::string const& text = dynamic_cast<StringParser const&>(p).value;
        if (!flatten) {
            texts.push_back(text);
            return;
        }
        VG::PathParser parser(Vector2D(0, 0), 1.0f, -1.0f, true);
        parser.parsePathData(text);
        paths.push_back(PicewiseLinearPath2D::fromPathByLength(*parser.getPath(), 0.001f, 1.0f));
    }

    bool flatten;
    std::string name;
    std::vector<std::string> texts;
    std::vector<std::shared_ptr<PicewiseLinearPath2D>> paths;
};

class AirportReader : public DelegatingParser {
public:
    explicit AirportReader(bool flatten)
    {
        auto factory = std::make_shared<NamedParserFactory>();
        factory->setParser("runway",
                           std::make_shared<RunwayReader>(handlerFor(&AirportReader::handleRunway), flatten));
        factories.push_back(factory);
    }
    void startDelegateElement(Element const&) override {}
    void endDelegateElement(std::string const&, Namespace const&) override {}
    void handleRunway(DelegateParser const& p)
    {
        auto const& r = dynamic_cast<RunwayReader const&>(p);
        paths.insert(paths.end(), r.paths.begin(), r.paths.end());
    }
    std::size_t totalPoints() const
    {
        std::size_t points = 0;
        for (auto const& path : paths)
            points += path->getPoints().size();
        return points;
    }
    // Every level path read, kept as the level readers keep them.
    std::vector<std::shared_ptr<PicewiseLinearPath2D>> paths;
};

// What reading a level costs: parse, flatten, normalise, keep the paths
// (the previous iteration's paths are freed inside the timed loop).
void BM_ReadAndFlatten(benchmark::State& state)
{
    std::unique_ptr<AirportReader> reader;
    for (auto _ : state) {
        reader = std::make_unique<AirportReader>(true);
        reader->parseFile(levelPath());
        benchmark::DoNotOptimize(reader->paths.data());
    }
    state.counters["polyline_points"] = static_cast<double>(reader->totalPoints());
}
BENCHMARK(BM_ReadAndFlatten)->Unit(benchmark::kMillisecond);

// The first getPoints() of each path of a level (the std::map view of the
// points, made on demand; the game itself does not ask for it).
void BM_PointMapsOfALevel(benchmark::State& state)
{
    AirportReader reader(true);
    reader.parseFile(levelPath());
    std::size_t points = 0;
    std::vector<PicewiseLinearPath2D> copies;
    for (auto _ : state) {
        state.PauseTiming();
        copies.clear();
        for (auto const& path : reader.paths)
            copies.push_back(*path);
        state.ResumeTiming();
        points = 0;
        for (auto const& path : copies)
            points += path.getPoints().size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["polyline_points"] = static_cast<double>(points);
}
BENCHMARK(BM_PointMapsOfALevel)->Unit(benchmark::kMillisecond);

void BM_ReadOnly(benchmark::State& state)
{
    for (auto _ : state) {
        AirportReader reader(false);
        reader.parseFile(levelPath());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

void countStart(void* ctx, xmlChar const*, xmlChar const*, xmlChar const*, int, xmlChar const**, int, int,
                xmlChar const**)
{
    ++*static_cast<std::size_t*>(ctx);
}

void countChars(void* ctx, xmlChar const*, int len)
{
    *static_cast<std::size_t*>(ctx) += static_cast<std::size_t>(len);
}

void BM_BareLibxml2Sax(benchmark::State& state)
{
    xmlInitParser();
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = countStart;
    handler.characters = countChars;
    for (auto _ : state) {
        std::size_t count = 0;
        if (xmlSAXUserParseFile(&handler, &count, levelPath().c_str()) != 0)
            state.SkipWithError("libxml2 could not read the file");
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_BareLibxml2Sax)->Unit(benchmark::kMillisecond);

// Both in one run, alternately: the reader (its paths kept until the next
// read, as in BM_ReadAndFlatten) and bare SAX.
void BM_ReadAndFlattenOverBareSax(benchmark::State& state) {
    xmlInitParser();
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = countStart;
    handler.characters = countChars;
    std::unique_ptr<AirportReader> reader;
    double readWall = 0, readCpu = 0, bareWall = 0, bareCpu = 0;
    auto timed = [](double& wall, double& cpu, auto&& work) {
        timespec c0{}, c1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
        auto w0 = std::chrono::steady_clock::now();
        work();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
        cpu += double(c1.tv_sec - c0.tv_sec) + double(c1.tv_nsec - c0.tv_nsec) * 1e-9;
    };
    for (auto _ : state) {
        timed(readWall, readCpu, [&] {
            reader = std::make_unique<AirportReader>(true);
            reader->parseFile(levelPath());
            benchmark::DoNotOptimize(reader->paths.data());
        });
        timed(bareWall, bareCpu, [&] {
            std::size_t count = 0;
            if (xmlSAXUserParseFile(&handler, &count, levelPath().c_str()) != 0)
                state.SkipWithError("libxml2 could not read the file");
            benchmark::DoNotOptimize(count);
        });
    }
    double n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = readWall / n * 1e3;
    state.counters["bare_ms"] = bareWall / n * 1e3;
    state.counters["ratio"] = bareWall > 0 ? readWall / bareWall : 0.0;
    state.counters["read_cpu_ms"] = readCpu / n * 1e3;
    state.counters["bare_cpu_ms"] = bareCpu / n * 1e3;
    state.counters["cpu_ratio"] = bareCpu > 0 ? readCpu / bareCpu : 0.0;
    state.counters["polyline_points"] = static_cast<double>(reader->totalPoints());
}
BENCHMARK(BM_ReadAndFlattenOverBareSax)->Unit(benchmark::kMillisecond);

} // namespace
