#include "game/resume/Serializer.h"

#include "game/level/AirportParser.h"
#include "game/level/LevelBundle.h"

#include "platform/bundle/Home.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/plist/AtomicFile.h"
#include "platform/plist/PropertyList.h"
#include "zentor/xml/ParserError.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

using ns::plist::Dictionary;
using ns::plist::Value;

namespace {

// Removes the file after a failed resume, saying why.
void discard(std::string const& reason)
{
    ns::Log("%@", reason);
    ns::Log("Cannot resume the saved game; deleting it");
    Serializer::clear();
}

// The stored game's root; nullopt when there is none. A file that cannot be
// read now (no permission, a folder in its place, an I/O error) is kept for
// a later try; one whose content is damaged is deleted.
std::optional<Dictionary> readStored()
{
    std::vector<std::uint8_t> bytes;
    try {
        std::string path = Serializer::filePath();
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            return std::nullopt;
        bytes = ns::plist::readFileBytes(path);
    } catch (std::exception const& e) {
        ns::Log("Cannot read the saved game: %s", e.what());
        return std::nullopt;
    }
    try {
        Value v = ns::plist::read(bytes);
        if (v.isDictionary())
            return std::move(v.asDictionary());
        discard("Saved game is damaged: its root is not a dictionary");
    } catch (ns::plist::Error const& e) {
        discard(std::string("Saved game is damaged: ") + e.what());
    }
    return std::nullopt;
}

} // namespace

std::string Serializer::filePath()
{
    // The same folder as KOVAPreferences::documentsPath(), without making
    // the game model depend on the toolkit.
    return (std::filesystem::path(ns::home::documentsPath()) / FILE_NAME).string();
}

bool Serializer::resumeAvailable()
{
    return readStored().has_value();
}

void Serializer::clear()
{
    std::error_code ec;
    bool removed = false;
    try {
        removed = std::filesystem::remove(filePath(), ec);
    } catch (std::exception const&) {
        removed = false;
    }
    if (!removed)
        ns::Log("Failed to delete game state file");
}

bool Serializer::store(std::string const& bundleName)
{
    NS_ASSERT(gameModel_ != nullptr, "The game model is not set");
    NS_ASSERT(!bundleName.empty(), "Invalid bunlde name"); // sic

    if (ResumeFile::hasCrashed(*gameModel_)) {
        ns::Log("Not saving resume: the game has ended in a crash");
        try {
            std::error_code ec;
            std::filesystem::remove(filePath(), ec);
        } catch (std::exception const&) {
            // No Documents directory: there is no file to remove either.
        }
        return false;
    }

    try {
        Dictionary d = ResumeFile::storeModel(*gameModel_);
        d["bundleName"] = bundleName;
        ns::plist::writeFile(filePath(), Value(std::move(d)), ns::plist::Format::Xml);
        return true;
    } catch (std::exception const& e) {
        ns::Log("Cannot save resume");
        ns::Log("%s", e.what());
        return false;
    }
}

bool Serializer::load(ns::Ref<LevelBundle>* bundle)
{
    NS_ASSERT(gameModel_ != nullptr, "The game model is not set");
    NS_ASSERT(bundle != nullptr, "Invalid bunlde pointer"); // sic

    std::optional<Dictionary> stored = readStored();
    if (!stored)
        return false;
    Dictionary const& root = *stored;

    auto name = root.find("bundleName");
    ns::Ref<LevelBundle> level;
    if (name != root.end() && name->second.isString() && !name->second.asString().empty())
        level = LevelBundle::bundleWithName(name->second.asString());
    if (!level || !level->bundle()) {
        discard("Stored level is invalid, saved game is from another version of the game?");
        return false;
    }
    std::string airportPath = level->airportPath();
    if (airportPath.empty()) {
        discard("Failed to build airport: missing airport file");
        return false;
    }

    std::shared_ptr<Airport> airport;
    try {
        AirportParser parser;
        parser.parseFile(airportPath);
        airport = parser.airport;
    } catch (Zentor::XML::ParserError const&) {
        discard("Failed to build airport: XML parsing error");
        return false;
    } catch (std::exception const& e) {
        discard(ns::format("Failed to build airport: %s", e.what()));
        return false;
    }

    try {
        ResumeFile::loadModel(*gameModel_, airport, root);
    } catch (ResumeFile::Error const& e) {
        discard(e.what());
        return false;
    }
    *bundle = level;
    return true;
}

std::string Serializer::description() const
{
    return ns::format("<%@ = %@ | gameModel = %p>", className(), addressString(),
                      static_cast<void const*>(gameModel_.get()));
}
