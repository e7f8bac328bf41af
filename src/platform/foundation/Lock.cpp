/*
 * Gives each address its own recursive mutex, created on first use. A table guarded by one mutex
 * maps each key to an entry and counts that entry's users. The entry is deleted when the last
 * SynchronizedScope for the key is destroyed.
 */
#include "platform/foundation/Lock.h"

#include <unordered_map>

namespace ns {

namespace {

struct Entry {
    std::recursive_mutex mutex;
    int users = 0;  // holders and waiters; the entry goes when it drops to 0
};

struct Table {
    std::mutex mutex;
    std::unordered_map<const void*, Entry*> entries;
};

Table& table() {
    static Table t;
    return t;
}

}  // namespace

SynchronizedScope::SynchronizedScope(const void* key) : key_(key) {
    Table& t = table();
    Entry* e;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        Entry*& slot = t.entries[key];
        if (!slot) slot = new Entry;
        e = slot;
        // The user is counted while the table mutex is still held, before blocking on the entry.
        // This keeps a waiting thread's entry from being deleted under it.
        ++e->users;
    }
    e->mutex.lock();
    entry_ = e;
}

SynchronizedScope::~SynchronizedScope() {
    auto* e = static_cast<Entry*>(entry_);
    // The entry is unlocked before the table mutex is taken, so a thread never holds both locks at
    // once in this order.
    e->mutex.unlock();
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (--e->users == 0) {
        t.entries.erase(key_);
        delete e;
    }
}

}  // namespace ns
