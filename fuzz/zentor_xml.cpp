// Arbitrary bytes as an XML file read by a delegating reader built like the
// level readers: nested delegates, every leaf parser and the path reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <unistd.h>

#include "zentor/2d/PicewiseLinearPath2D.h"
#include "zentor/xml/DelegatingParser.h"
#include "zentor/xml/FloatParser.h"
#include "zentor/xml/IntParser.h"
#include "zentor/xml/Point2DParser.h"
#include "zentor/xml/StringParser.h"
#include "zentor/xml/Vector2DParser.h"
#include "zentor/xml/svg/PathParser.h"

using namespace Zentor;
using namespace Zentor::XML;

namespace {

class PathReader : public VG::PathParser {
public:
    // The handler is assigned after construction. The arguments are a zero origin, unit scale, a y
    // scale of -1 and true, which are the same ones handlePathText passes, so element paths and
    // text paths are read alike.
    explicit PathReader(Handler h) : PathParser(Vector2D(0, 0), 1.0f, -1.0f, true) { handler = h; }
};

class GroupReader : public DelegatingParser {
public:
    explicit GroupReader(Handler h = nullptr) : DelegatingParser(h)
    {
        auto factory = std::make_shared<NamedParserFactory>();
        factory->setParser("int", std::make_shared<IntParser>(handlerFor(&GroupReader::handleInt)));
        factory->setParser("float", std::make_shared<FloatParser>(handlerFor(&GroupReader::handleFloat)));
        factory->setParser("name", std::make_shared<StringParser>(handlerFor(&GroupReader::handleString)));
        factory->setParser("point", std::make_shared<Point2DParser>(handlerFor(&GroupReader::handlePoint)));
        factory->setParser("offset", std::make_shared<Vector2DParser>(handlerFor(&GroupReader::handleVector)));
        factory->setParser("path", std::make_shared<PathReader>(handlerFor(&GroupReader::handlePath)));
        // Text path data, read as the level readers do.
        factory->setParser("taxiPath", std::make_shared<StringParser>(handlerFor(&GroupReader::handlePathText)));
        factories.push_back(factory);
        // Only the top-level reader, built without a handler, registers "runway". The nested
        // reader gets a handler and so does not build another GroupReader, which keeps the
        // constructor from recursing forever.
        if (!h) {
            auto nested = std::make_shared<NamedParserFactory>();
            nested->setParser("runway", std::make_shared<GroupReader>(handlerFor(&GroupReader::handleGroup)));
            factories.push_back(nested);
        }
    }
    // count restarts at zero when this reader begins a delegated element, so handleGroup adds only
    // that runway's total.
    void startDelegateElement(Element const&) override { count = 0; }
    void endDelegateElement(std::string const&, Namespace const&) override {}

    // Each handler casts the finished delegate to the type registered under its name and folds
    // part of its value into count. A mismatched reference cast throws std::bad_cast, which is a
    // std::exception caught around parseFile.
    void handleInt(DelegateParser const& p) { count += dynamic_cast<IntParser const&>(p).value != 0; }
    void handleFloat(DelegateParser const& p) { count += dynamic_cast<FloatParser const&>(p).value != 0; }
    void handleString(DelegateParser const& p) { count += dynamic_cast<StringParser const&>(p).value.size(); }
    void handlePoint(DelegateParser const& p) { count += dynamic_cast<Point2DParser const&>(p).value.x != 0; }
    void handleVector(DelegateParser const& p) { count += dynamic_cast<Vector2DParser const&>(p).value.y != 0; }
    void handleGroup(DelegateParser const& p) { count += dynamic_cast<GroupReader const&>(p).count; }
    void handlePath(DelegateParser const& p) { flatten(*dynamic_cast<PathReader const&>(p).getPath()); }
    void handlePathText(DelegateParser const& p)
    {
        VG::PathParser parser(Vector2D(0, 0), 1.0f, -1.0f, true);
        parser.parsePathData(dynamic_cast<StringParser const&>(p).value);
        flatten(*parser.getPath());
    }
    void flatten(VG::PathSequence const& sequence)
    {
        // The same length bound the path-data fuzzer uses. The negated <= also rejects a NaN
        // length.
        if (sequence.getPieces().empty() || !(sequence.getLength() <= 20000.0f))
            return;
        auto path = PicewiseLinearPath2D::fromPath(sequence, 0.001f, 1.0f);
        path->normalizeLength();
        count += path->getPoints().size();
    }

    std::size_t count = 0;
};

// One scratch file per process, removed at exit.
struct ScratchFile {
    // The process id in the name keeps fuzzing processes running side by side from sharing one
    // file.
    std::string path = "/tmp/fuzz_zentor_xml_" + std::to_string(::getpid()) + ".xml";
    ~ScratchFile() { std::remove(path.c_str()); }
};

std::string const& tempPath()
{
    // The function-local static is built on the first call and destroyed at exit, and its
    // destructor deletes the file.
    static ScratchFile const file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // parseFile reads from a path, so each input is written to the scratch file first. "wb"
    // truncates what the previous input left there.
    std::FILE* f = std::fopen(tempPath().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // A fresh reader per input means no count or delegate state carries over between inputs.
    GroupReader reader;
    try {
        reader.parseFile(tempPath());
    } catch (std::exception const&) {
        // Bad input is reported by exceptions; only crashes count.
    }
    return 0;
}
