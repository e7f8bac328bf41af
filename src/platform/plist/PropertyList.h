// Property lists in their XML and binary forms, read and written through
// libplist.
//
//   plist::Value prefs = plist::readFile(path);              // either form
//   plist::writeFile(path, prefs, plist::Format::Xml);        // atomic
//
// Reading detects the form ("bplist00" starts a binary list). Malformed or
// hostile input (bad offsets, reference cycles, nesting deeper than
// kMaxDepth, shared objects that would expand past kMaxNodes values or
// kMaxExpandedBytes of data and text) is refused
// with ns::plist::Error; nothing is partly returned.
//
// Mapping: integers are signed 64-bit; a dictionary whose only key is
// "CF$UID" with an integer value reads as a Uid (that is how the XML form
// stores archive references). Dates keep whole seconds in the XML form and
// microseconds in the binary form. Null and objects cannot be written
// (keyed archives turn objects into plain values first).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "platform/plist/Value.h"

namespace ns::plist {

enum class Format { Xml, Binary };

inline constexpr int kMaxDepth = 512;
inline constexpr std::size_t kMaxNodes = 1'000'000;
// Data and text of a binary list once shared objects are expanded.
inline constexpr std::uint64_t kMaxExpandedBytes = 256ull * 1024 * 1024;

Format detectFormat(std::span<const std::uint8_t> bytes);

Value read(std::span<const std::uint8_t> bytes);
Value read(std::string_view text);
Value readFile(const std::filesystem::path& path);

std::vector<std::uint8_t> write(const Value& value, Format format = Format::Xml);
// Atomic: see AtomicFile.h. A failure leaves the previous file whole.
void writeFile(const std::filesystem::path& path, const Value& value, Format format = Format::Xml);

}  // namespace ns::plist
