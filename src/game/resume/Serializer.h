#pragma once

#include "game/model/GameModel.h"
#include "game/resume/ResumeFile.h"

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

#include <memory>
#include <string>

class LevelBundle;

// The resume file: a game interrupted by the system (the application goes
// to the background, the game screen disappears) is written to
// "game_state.plist" in the Documents directory and continued at the next
// launch. This class is the file's policy (where it lives, when it is
// written, read, kept or deleted); ResumeFile.h converts between the model
// and the file's content.
//
//   Serializer* s = ns::create<Serializer>();
//   s->setGameModel(gameModel);
//   s->store(levelBundle->name());                  // leaving the screen
//
//   ns::Ref<LevelBundle> bundle;
//   if (Serializer::resumeAvailable() && s->load(&bundle)) ...   // at launch
//
// The file is an XML property list: the model's fields, one dictionary per
// aircraft and per environment object under its identity number, the
// runway queues as arrays of those numbers, and "bundleName". Identity
// numbers are counted per file (1, 2, 3 ... in list order), so references
// between aircraft survive and the aircraft list comes back in its stored
// order.
//
// Loading reads the level again from its bundle, checks the whole file and
// only then fills the model: a file that cannot be resumed leaves the model
// as it was and is logged with the reason. A file whose own content is
// damaged (unreadable bytes, wrong types, no level name) is moved aside to
// "game_state.plist.damaged"; one whose level is missing or does not build
// (a damaged installation, or a level of another version) to
// "game_state.plist.unloadable"; the newest such file of each kind is kept.
// Either way it is not tried again at the next launch. Temporaries left by
// a save killed mid-write are removed when the file is next read or written.
//
// A game in which a crash has happened is never stored (the crash ends a
// single-player game; resuming would play on past it): store() deletes the
// file instead.
class Serializer : public ns::Object {
public:
    static constexpr char const* FILE_NAME = "game_state.plist";
    static constexpr char const* UNLOADABLE_SUFFIX = ".unloadable";
    static constexpr char const* DAMAGED_SUFFIX = ".damaged";

    // "<Documents>/game_state.plist" (the directory of
    // KOVAPreferences::documentsPath()).
    static std::string filePath();
    // "<Documents>/game_state.plist.unloadable": a saved game whose level
    // could not be built, set aside.
    static std::string unloadablePath();
    // "<Documents>/game_state.plist.damaged": a saved game whose content
    // could not be read, set aside.
    static std::string damagedPath();

    // Whether a dictionary can be read from the file. A file whose bytes
    // are not a property list with a dictionary at the root is moved aside
    // (logged) and gives false. The menu must still be ready for load() to
    // fail: the level or the content may not be resumable.
    static bool resumeAvailable();

    // Deletes the file; logs "Failed to delete game state file" when that
    // fails, also when there is no file.
    static void clear();

    Serializer() = default;
    bool init() { return true; }

    void setGameModel(std::shared_ptr<GameModel> const& model) { gameModel_ = model; }
    std::shared_ptr<GameModel> const& gameModel() const { return gameModel_; }

    // Writes the model and the level's bundle name atomically (a failed or
    // interrupted write leaves the previous file). Without a model: the
    // assertion "The game model is not set"; with an empty name: "Invalid
    // bunlde name". A write failure is reported as a save failure (logged
    // "Cannot save resume: ..." once a run, Home.h). True when the file now
    // holds this game.
    bool store(std::string const& bundleName);

    // Restores the model from the file and puts the stored level's bundle
    // into *bundle (only on success). Without a model: the assertion "The
    // game model is not set"; without a result pointer: "Invalid bunlde
    // pointer". False when there is nothing to resume; see the class
    // comment.
    bool load(ns::Ref<LevelBundle>* bundle);

    std::string description() const override;

protected:
    ~Serializer() override = default;

private:
    std::shared_ptr<GameModel> gameModel_;
};
