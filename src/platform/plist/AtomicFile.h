// Whole-file reads and atomic whole-file writes.
//
// writeFileAtomically writes into a temporary file in the same directory,
// flushes it to disk (fsync), renames it over the target and flushes the
// directory. Whatever fails, the previous file stays whole and no temporary
// file is left behind; the failure is thrown as ns::plist::Error.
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

// The steps of an atomic write, for the failure hook.
enum class WriteStep { Create, Write, Sync, Rename };

// Test hook: while set, it is asked before each step and a `true` answer
// makes that step fail as if the system had refused it (the Write step fails
// after half of the bytes are written). Pass nullptr to remove it.
void setWriteFailureHook(std::function<bool(WriteStep)> hook);

}  // namespace ns::plist
