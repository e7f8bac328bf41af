#include "platform/webkit/gtk/IdleMemory.h"

#include <cairo-xlib.h>
#include <dlfcn.h>
#include <elf.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace web::gtk {

namespace {

struct Range {
    std::uintptr_t begin, end;
};

struct Walk {
    std::string module;  // this module's file, as the loader names it
    bool reached = false;
    std::uintptr_t page = 0;
    std::vector<Range> ranges;
};

bool hasTextRelocations(dl_phdr_info const* info) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        ElfW(Phdr) const& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_DYNAMIC) continue;
        for (auto const* d = reinterpret_cast<ElfW(Dyn) const*>(info->dlpi_addr + ph.p_vaddr); d->d_tag != DT_NULL;
             ++d) {
            if (d->d_tag == DT_TEXTREL) return true;
            if (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL)) return true;
        }
    }
    return false;
}

int collect(dl_phdr_info* info, std::size_t, void* data) {
    auto* walk = static_cast<Walk*>(data);
    if (!walk->reached) {
        // Objects are listed in the order they were loaded: the program's
        // own first, then this module, its libraries and what came later.
        if (!info->dlpi_name || walk->module != info->dlpi_name) return 0;
        walk->reached = true;
    }
    // Code that was patched in place at load has pages of the process's own.
    if (hasTextRelocations(info)) return 0;
    std::uintptr_t const page = walk->page;
    std::vector<Range> writable;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        ElfW(Phdr) const& ph = info->dlpi_phdr[i];
        if ((ph.p_type == PT_LOAD && (ph.p_flags & PF_W)) || ph.p_type == PT_GNU_RELRO) {
            std::uintptr_t const b = info->dlpi_addr + ph.p_vaddr;
            writable.push_back({b & ~(page - 1), (b + ph.p_memsz + page - 1) & ~(page - 1)});
        }
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        ElfW(Phdr) const& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W)) continue;
        std::uintptr_t const b = info->dlpi_addr + ph.p_vaddr;
        // Whole pages of the segment only, none shared with a writable one.
        Range r{(b + page - 1) & ~(page - 1), (b + ph.p_filesz) & ~(page - 1)};
        bool overlaps = false;
        for (Range const& w : writable) overlaps = overlaps || (r.begin < w.end && w.begin < r.end);
        if (r.begin < r.end && !overlaps) walk->ranges.push_back(r);
    }
    return 0;
}

}  // namespace

std::size_t dropLibraryPages() {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&dropLibraryPages), &self) || !self.dli_fname) return 0;
    Walk walk;
    walk.module = self.dli_fname;
    walk.page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    dl_iterate_phdr(collect, &walk);
    std::size_t dropped = 0;
    for (Range const& r : walk.ranges) {
        // The mappings are private, of files, and never written (no write
        // permission, no relocation in them): their pages are the files' own
        // and come back from the page cache as they were.
        if (::madvise(reinterpret_cast<void*>(r.begin), r.end - r.begin, MADV_DONTNEED) == 0)
            dropped += r.end - r.begin;
    }
    return dropped;
}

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
