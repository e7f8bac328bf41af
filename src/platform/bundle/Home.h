// The player's home folder: everything the program writes lives under it.
//
//   <home>/Documents             the Documents directory (resume file,
//                                preferences.plist, ScoreQueue.plist)
//   <home>/Caches                disposable downloads
//   <home>/Application Support   program-managed data (user defaults, the
//                                device identifier, cached templates)
//   <home>/tmp                   the temporary directory: private to the
//                                user (mode 0700), never a link
//
// <home> is $VELMORA_HOME when set (so that two processes or a test can run
// side by side), else $XDG_DATA_HOME/velmora, else ~/.local/share/velmora.
// The environment is read on every call; folders are created on first use.
// A home that cannot be created throws ns::Exception("HomeUnavailable").
//
// Saving that fails: a store that cannot write what it keeps (a read-only or
// full home, a file-size limit, a home that cannot be made) reports it with
// reportSaveFailure and goes on in memory; nothing it throws reaches its
// caller. The first failure of each store in a run is logged with its
// reason, later ones are not; the first failure of the run calls the
// handler the program installs to tell the player once that progress will
// not be saved.
#pragma once

#include <functional>
#include <string>

namespace ns::home {

// The home folder as the environment names it; nothing is created.
std::string rootPathName();
std::string rootPath();
std::string documentsPath();
std::string cachesPath();
std::string applicationSupportPath();
// The program's temporary directory, in place of the shared /tmp: a real
// directory (not a link) owned by the user, its mode brought to 0700. One
// that is a link or belongs to someone else throws HomeUnavailable.
std::string temporaryPath();

// `store` (as a log line names it: "preferences", "the score queue") could
// not be written, for `reason`. Logged "Cannot save <store>: <reason>" the
// first time this store fails in the run. Any thread.
void reportSaveFailure(const std::string& store, const std::string& reason);
// Whether any store has failed to save in this run.
bool saveHasFailed();
// The handler of the run's first failure: called once, on the thread that
// reported it, or at once when a failure came before the handler. Null
// removes it.
void setSaveFailureHandler(std::function<void()> handler);
// Forgets the failures and the handler (tests: a new run in the same process).
void resetSaveFailuresForTesting();

}  // namespace ns::home
