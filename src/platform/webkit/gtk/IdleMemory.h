// What the program gives back once no page is left (the shared context
// gone): the pages' memory itself is freed by then, but cairo keeps the X
// image memory GTK drew the pages through.
#pragma once

namespace web::gtk {

// Lets cairo free its X shared-memory image pool once nothing in it is in
// use (on X11; nothing elsewhere). Returns whether it could ask.
bool releaseXImagePool();

}  // namespace web::gtk
