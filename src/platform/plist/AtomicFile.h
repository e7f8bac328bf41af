// Whole-file reads and atomic whole-file writes.
//
// writeFileAtomically writes into a temporary file in the same directory
// (".NAME.XXXXXX", locked with flock while it is written), flushes it to
// disk (fsync), renames it over the target and flushes the directory.
// Whatever fails, the previous file stays whole and no temporary file is
// left behind; the failure is thrown as ns::plist::Error. A writer killed
// mid-write leaves its temporary: removeStaleTemporaries takes those away
// (every write calls it first, and stores call it when they open).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "platform/plist/Value.h"  // ns::plist::Error

namespace ns::plist {

// Files larger than this are refused by readFileBytes (property lists,
// archives and preferences are small; this bounds hostile input).
inline constexpr std::uintmax_t kMaxFileSize = 64u * 1024u * 1024u;

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Removes the temporaries of `path` that no live writer holds: names of the
// form ".NAME.XXXXXX" beside it whose lock can be taken. Never throws;
// returns how many it removed.
std::size_t removeStaleTemporaries(const std::filesystem::path& path);

// The steps of an atomic write, for the failure hook.
enum class WriteStep { Create, Write, Sync, Rename };

// Test hook: while set, it is asked before each step and a `true` answer
// makes that step fail as if the system had refused it (the Write step fails
// after half of the bytes are written). Pass nullptr to remove it.
void setWriteFailureHook(std::function<bool(WriteStep)> hook);

}  // namespace ns::plist
