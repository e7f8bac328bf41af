// Races on purpose, for tests/tsan: two threads write one int, the second
// after the first (it waits for a relaxed flag, which orders nothing for
// ThreadSanitizer), so the two writes are a data race it must report,
// whatever suppressions the program carries. The mode says where the
// second (or first) write runs:
//   idle         a GLib idle callback, dispatched by g_main_context_iteration
//   signal       a GObject signal handler, run by GObject's generic
//                marshaller (on libffi), as WebKit's signals run ours
//   glib-thread  a thread made by g_thread_new
//   guarded      as idle, both writes under one mutex: no race
// Exit status: 0, or ThreadSanitizer's 66 after a report; 2 for a bad mode.
#include <glib-object.h>
#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

int sharedValue = 0;
std::atomic<bool> firstDone{false};
std::mutex guard;
bool guarded = false;

__attribute__((noinline)) void firstWrite() {
    if (guarded) {
        std::lock_guard lock(guard);
        sharedValue = 1;
    } else {
        sharedValue = 1;
    }
    firstDone.store(true, std::memory_order_relaxed);
}

__attribute__((noinline)) void secondWrite() {
    while (!firstDone.load(std::memory_order_relaxed)) std::this_thread::yield();
    if (guarded) {
        std::lock_guard lock(guard);
        sharedValue = 2;
    } else {
        sharedValue = 2;
    }
}

gboolean onIdle(gpointer) {
    secondWrite();
    return G_SOURCE_REMOVE;
}

gpointer onGLibThread(gpointer) {
    firstWrite();
    return nullptr;
}

void onPoke(GObject*, gint, gpointer) { secondWrite(); }

// A GObject class with one signal "poke" (an int argument: no ready-made
// marshaller is named, so GObject's generic one runs the handler).
struct Racer {
    GObject parent;
};
struct RacerClass {
    GObjectClass parent;
};
G_DEFINE_TYPE(Racer, racer, G_TYPE_OBJECT)
guint pokeSignal = 0;
void racer_class_init(RacerClass* klass) {
    pokeSignal = g_signal_new("poke", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                              G_TYPE_NONE, 1, G_TYPE_INT);
}
void racer_init(Racer*) {}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (!std::strcmp(mode, "idle") || !std::strcmp(mode, "guarded")) {
        guarded = !std::strcmp(mode, "guarded");
        std::thread first(firstWrite);
        g_idle_add(onIdle, nullptr);
        while (g_main_context_iteration(nullptr, FALSE)) {}
        first.join();
    } else if (!std::strcmp(mode, "signal")) {
        GObject* racer = static_cast<GObject*>(g_object_new(racer_get_type(), nullptr));
        g_signal_connect(racer, "poke", G_CALLBACK(onPoke), nullptr);
        std::thread first(firstWrite);
        g_signal_emit(racer, pokeSignal, 0, 7);
        first.join();
        g_object_unref(racer);
    } else if (!std::strcmp(mode, "glib-thread")) {
        GThread* first = g_thread_new("racer", onGLibThread, nullptr);
        secondWrite();
        g_thread_join(first);
    } else {
        std::fprintf(stderr, "usage: tsan_race_child idle|signal|glib-thread|guarded\n");
        return 2;
    }
    std::printf("value %d\n", sharedValue);
    return 0;
}
