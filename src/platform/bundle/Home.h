// The player's home folder: everything the program writes lives under it.
//
//   <home>/Documents             the Documents directory (resume file,
//                                preferences.plist, ScoreQueue.plist)
//   <home>/Caches                disposable downloads
//   <home>/Application Support   program-managed data (user defaults, the
//                                device identifier, cached templates)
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

}  // namespace ns::home
