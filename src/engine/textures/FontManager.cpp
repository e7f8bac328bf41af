/*
 * Hands out one process-wide font manager, made on first use under a lock, whose font lookup
 * answers null for every name and size.
 */
#include "engine/textures/FontManager.h"

#include <mutex>

FontManager* FontManager::sharedManager() {
    static std::mutex lock;
    static FontManager* shared = nullptr;  // lives for the process
    std::lock_guard guard(lock);
    if (!shared) shared = new FontManager();
    return shared;
}

ZFont* FontManager::zFontWithName(const std::string&, float) { return nullptr; }
