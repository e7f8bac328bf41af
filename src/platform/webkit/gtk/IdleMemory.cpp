#include "platform/webkit/gtk/IdleMemory.h"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace web::gtk {

bool releaseXImagePool() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    // cairo keeps the shared-memory pool it drew GTK's windows through (32
    // MiB, several resident) for the display's life, and frees a pool that
    // nothing uses only as it makes the next shared-memory image. Once the X
    // server has finished with the pool, one small such image lets the pool
    // go; the image's own pool is a small one.
    gdk_display_sync(display);
    GdkScreen* screen = gdk_display_get_default_screen(display);
    GdkVisual* visual = gdk_screen_get_system_visual(screen);
    cairo_surface_t* root = cairo_xlib_surface_create(gdk_x11_display_get_xdisplay(display),
                                                      gdk_x11_window_get_xid(gdk_screen_get_root_window(screen)),
                                                      gdk_x11_visual_get_xvisual(visual), 1, 1);
    cairo_surface_t* image = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_surface_destroy(image);
    cairo_surface_destroy(root);
    return true;
}

}  // namespace web::gtk
