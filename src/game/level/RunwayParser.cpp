/*
 * Parses one runway element. The constructor maps each child tag to a typed value parser whose
 * handler writes into the Runway created at the runway's start tag; path texts go through
 * LevelPath::fromText, and the end tag checks that the paths fit together. startElement records
 * each direct child's start tag so handleTaxiPath can read its "disabled" attribute after the
 * child's text has been read. A ParserError from a handler or from the end check propagates out of
 * the parse.
 */
#include "game/level/RunwayParser.h"

#include "game/level/LevelPath.h"

#include "zentor/xml/FloatParser.h"
#include "zentor/xml/IntParser.h"
#include "zentor/xml/ParserError.h"
#include "zentor/xml/Point2DParser.h"
#include "zentor/xml/StringParser.h"

using Zentor::XML::DelegateParser;
using Zentor::XML::FloatParser;
using Zentor::XML::handlerFor;
using Zentor::XML::IntParser;
using Zentor::XML::StringParser;

RunwayParser::RunwayParser(Handler handler) : DelegatingParser(handler)
{
    // Each child parser is created once, here in the constructor, and registered under its tag in
    // this one factory.
    auto f = std::make_shared<Zentor::XML::NamedParserFactory>();
    f->setParser("name", std::make_shared<StringParser>(handlerFor(&RunwayParser::handleName)));
    f->setParser("minSpawnInterval", std::make_shared<FloatParser>(handlerFor(&RunwayParser::handleMinSpawnInterval)));
    f->setParser("arrivalScore", std::make_shared<IntParser>(handlerFor(&RunwayParser::handleArrivalScore)));
    f->setParser("departureScore", std::make_shared<IntParser>(handlerFor(&RunwayParser::handleDepartureScore)));
    f->setParser("arrivalTime", std::make_shared<FloatParser>(handlerFor(&RunwayParser::handleArrivalTime)));
    f->setParser("departureTime", std::make_shared<FloatParser>(handlerFor(&RunwayParser::handleDepartureTime)));
    f->setParser("start", std::make_shared<Zentor::Point2DParser>(handlerFor(&RunwayParser::handleStart)));
    f->setParser("end", std::make_shared<Zentor::Point2DParser>(handlerFor(&RunwayParser::handleEnd)));
    f->setParser("width", std::make_shared<FloatParser>(handlerFor(&RunwayParser::handleWidth)));
    f->setParser("lineUpPath", std::make_shared<StringParser>(handlerFor(&RunwayParser::handleLineUpPath)));
    f->setParser("approachPath", std::make_shared<StringParser>(handlerFor(&RunwayParser::handleApproachPath)));
    f->setParser("leavePath", std::make_shared<StringParser>(handlerFor(&RunwayParser::handleLeavePath)));
    f->setParser("taxiPath", std::make_shared<StringParser>(handlerFor(&RunwayParser::handleTaxiPath)));
    f->setParser("taxiBackPath", std::make_shared<StringParser>(handlerFor(&RunwayParser::handleTaxiBackPath)));
    factories.push_back(f);
}

void RunwayParser::startElement(Zentor::XML::Element const& element)
{
    // Only tags that may start a delegate: an element nested inside a
    // "taxiPath" must not stand in for the taxi path's own start tag.
    if (!delegate)
        currentElement = element;
    DelegatingParser::startElement(element);
}

void RunwayParser::startDelegateElement(Zentor::XML::Element const&)
{
    DelegatingParser::reset();
    // Starts each runway from a fresh Runway and an empty remembered element, so nothing from a
    // runway read earlier by this parser carries over.
    runway = std::make_shared<Runway>();
    currentElement = Zentor::XML::Element();
}

void RunwayParser::endDelegateElement(std::string const&, Zentor::XML::Namespace const&)
{
    // With no "name" child the name is empty and the message begins: Runway "" has ...
    std::string const label = "Runway \"" + runway->name + "\"";
    // Checks run in this order and only the first failing one is thrown; a runway with neither an
    // approach nor taxi paths passes all three.
    if (runway->approachPath && runway->taxiBackPaths.empty())
        throw Zentor::XML::ParserError(label + " has an approach path but no taxi-back path");
    if (!runway->taxiPaths.empty() && !runway->lineUpPath)
        throw Zentor::XML::ParserError(label + " has taxi paths but no line-up path");
    if (!runway->taxiPaths.empty() && !runway->leavePath)
        throw Zentor::XML::ParserError(label + " has taxi paths but no leave path");
}

bool RunwayParser::isDisabled(Zentor::XML::Element const& element)
{
    if (!element.hasAttribute("disabled"))
        return false;
    std::string const& v = element.getAttribute("disabled").value;
    // An empty value counts as enabled, like a missing attribute.
    if (v.empty())
        return false;
    char c = v[0];
    // Only the first character is looked at: "true", "Yes" and "1" disable, while "false", "0",
    // "no" and "on" leave the path enabled.
    return c == 't' || c == 'T' || c == '1' || c == 'y' || c == 'Y';
}

namespace {

// These casts on references throw std::bad_cast if a handler were paired with a parser of another
// type; each pairing in the constructor matches its helper.
float floatOf(DelegateParser const& p) { return dynamic_cast<FloatParser const&>(p).value; }
int intOf(DelegateParser const& p) { return dynamic_cast<IntParser const&>(p).value; }
std::string const& textOf(DelegateParser const& p) { return dynamic_cast<StringParser const&>(p).value; }

} // namespace

// Each value handler overwrites its field, so of a repeated element the last one read wins.
void RunwayParser::handleName(DelegateParser const& p) { runway->name = textOf(p); }
void RunwayParser::handleMinSpawnInterval(DelegateParser const& p) { runway->minSpawnInterval = floatOf(p); }
void RunwayParser::handleArrivalScore(DelegateParser const& p) { runway->arrivalScore = intOf(p); }
void RunwayParser::handleDepartureScore(DelegateParser const& p) { runway->departureScore = intOf(p); }
void RunwayParser::handleArrivalTime(DelegateParser const& p) { runway->arrivalTime = floatOf(p); }
void RunwayParser::handleDepartureTime(DelegateParser const& p) { runway->departureTime = floatOf(p); }
void RunwayParser::handleWidth(DelegateParser const& p) { runway->width = floatOf(p); }

void RunwayParser::handleStart(DelegateParser const& p)
{
    // Start and end are set separately, so either order in the file builds the same centre line.
    runway->centreLine.setStart(dynamic_cast<Zentor::Point2DParser const&>(p).value);
}

void RunwayParser::handleEnd(DelegateParser const& p)
{
    runway->centreLine.setEnd(dynamic_cast<Zentor::Point2DParser const&>(p).value);
}

void RunwayParser::handleLineUpPath(DelegateParser const& p)
{
    // The field is assigned only after fromText returns, so a path text that throws leaves any
    // earlier line-up path in place.
    runway->lineUpPath = LevelPath::fromText(textOf(p), "lineUpPath");
}

void RunwayParser::handleApproachPath(DelegateParser const& p)
{
    runway->approachPath = LevelPath::fromText(textOf(p), "approachPath");
}

void RunwayParser::handleLeavePath(DelegateParser const& p)
{
    runway->leavePath = LevelPath::fromText(textOf(p), "leavePath");
}

void RunwayParser::handleTaxiPath(DelegateParser const& p)
{
    // currentElement is the taxiPath's own start tag, captured in startElement while no delegate
    // was active.
    runway->addTaxiPath(LevelPath::fromText(textOf(p), "taxiPath"), isDisabled(currentElement));
}

void RunwayParser::handleTaxiBackPath(DelegateParser const& p)
{
    // File order matters here: getLandingPath ends the landing roll at the start of the first
    // taxi-back path.
    runway->taxiBackPaths.push_back(LevelPath::fromText(textOf(p), "taxiBackPath"));
}
