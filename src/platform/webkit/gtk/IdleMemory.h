// What the program gives back once no page is left (the shared context
// gone): the pages' memory itself is freed by then, but the process keeps
// resident what the libraries brought with the module touched, and the X
// image memory GTK drew the pages through.
#pragma once

#include <cstddef>

namespace web::gtk {

// Drops from the process's resident set the pages of the read-only parts
// (code, constants) of the module and of every library loaded with it or
// after it. They stay in the system's page cache: a later page faults them
// back in without reading a file. Writable parts (relocated data, whose
// pages are the process's own) are kept. Returns the bytes of the ranges
// dropped.
std::size_t dropLibraryPages();

// Lets cairo free its X shared-memory image pool once nothing in it is in
// use (on X11; nothing elsewhere). Returns whether it could ask.
bool releaseXImagePool();

}  // namespace web::gtk
