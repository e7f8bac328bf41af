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

// Moves the file aside to its name with `suffix`, replacing an older one
// there (a folder in its place included), and says so; should the move
// fail, the file stays where it is.
void moveAside(char const* suffix, char const* what)
{
    std::string aside;
    std::error_code ec;
    try {
        aside = Serializer::filePath() + suffix;
        std::filesystem::remove_all(aside, ec);
        std::filesystem::rename(Serializer::filePath(), aside, ec);
    } catch (std::exception const& e) {
        ns::Log("Cannot resume the saved game, nor move it aside (%s); keeping it", e.what());
        return;
    }
    if (ec)
        ns::Log("Cannot resume the saved game, nor move it aside (%s); keeping it", ec.message());
    else
        ns::Log("Cannot resume the saved game%s; kept as %s", what, aside);
}

// Keeps a file whose content is damaged as "game_state.plist.damaged" (the
// newest such file kept), saying why, so that it is neither lost nor tried
// again at every launch.
void discard(std::string const& reason)
{
    ns::Log("%@", reason);
    moveAside(Serializer::DAMAGED_SUFFIX, "");
}

// Moves the file aside after a resume that its level (not the file) made
// impossible, saying why: the game is kept as "game_state.plist.unloadable"
// (the newest such file kept) and not tried again at every launch.
void setAside(std::string const& reason)
{
    ns::Log("%@", reason);
    moveAside(Serializer::UNLOADABLE_SUFFIX, " because of its level");
}

// Whether a stored level name could name an installed level: one plain
// name, not a path.
bool isPlainName(std::string const& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The stored game's root; nullopt when there is none. A file that cannot be
// read now (no permission, a folder in its place, an I/O error) is kept for
// a later try; one whose content is damaged is deleted.
std::optional<Dictionary> readStored()
{
    std::vector<std::uint8_t> bytes;
    try {
        std::string path = Serializer::filePath();
        ns::plist::removeStaleTemporaries(path); // left by a save killed mid-write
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

std::string Serializer::unloadablePath()
{
    return filePath() + UNLOADABLE_SUFFIX;
}

std::string Serializer::damagedPath()
{
    return filePath() + DAMAGED_SUFFIX;
}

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
        // Logged once a run; the game goes on, unsaved.
        ns::home::reportSaveFailure("resume", e.what());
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

    // A name that is no level name is damage to the file; a level that is
    // missing or does not build is the installation's, and the file itself
    // may be whole: it is kept aside.
    auto name = root.find("bundleName");
    if (name == root.end() || !name->second.isString() || !isPlainName(name->second.asString())) {
        discard("Stored level is invalid, saved game is from another version of the game?");
        return false;
    }
    ns::Ref<LevelBundle> level = LevelBundle::bundleWithName(name->second.asString());
    if (!level || !level->bundle()) {
        setAside("Stored level is invalid, saved game is from another version of the game?");
        return false;
    }
    std::string airportPath = level->airportPath();
    if (airportPath.empty()) {
        setAside("Failed to build airport: missing airport file");
        return false;
    }

    std::shared_ptr<Airport> airport;
    try {
        AirportParser parser;
        parser.parseFile(airportPath);
        airport = parser.airport;
    } catch (Zentor::XML::ParserError const&) {
        setAside("Failed to build airport: XML parsing error");
        return false;
    } catch (std::exception const& e) {
        setAside(ns::format("Failed to build airport: %s", e.what()));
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
