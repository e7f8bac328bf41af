// Internal to the Core Graphics stand-in: the FreeType library that CGFont
// loads outlines with and CGContext rasterises with. FreeType's library
// object is not thread-safe, so every call that uses it (or a face made from
// it) holds freeTypeLock().
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace cg::detail {

std::mutex& freeTypeLock();
// Made on first use under freeTypeLock() (the caller holds it); null when
// FreeType cannot start.
FT_Library freeTypeLibrary();

}  // namespace cg::detail
