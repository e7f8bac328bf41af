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
#pragma once

#include <string>

namespace ns::home {

std::string rootPath();
std::string documentsPath();
std::string cachesPath();
std::string applicationSupportPath();
// The program's temporary directory, in place of the shared /tmp: a real
// directory (not a link) owned by the user, its mode brought to 0700. One
// that is a link or belongs to someone else throws HomeUnavailable.
std::string temporaryPath();

}  // namespace ns::home
