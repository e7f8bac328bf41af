/*
 * Writes log lines to standard error with a fixed prefix, and lets LogCapture objects collect the
 * lines. Each capture registers itself in a global list when constructed and removes itself when
 * destroyed. logLine copies each line into every registered capture under that capture's own
 * mutex.
 */
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstdio>

namespace ns {

namespace {
std::mutex g_captureMutex;
std::vector<LogCapture*> g_captures;
}  // namespace

void logLine(const std::string& line) {
    // A line is echoed when no capture is registered, or when at least one registered capture was
    // made with echo on.
    bool echo = true;
    {
        std::lock_guard<std::mutex> lock(g_captureMutex);
        if (!g_captures.empty()) echo = false;
        for (LogCapture* c : g_captures) {
            std::lock_guard<std::mutex> l(c->mutex_);
            c->lines_.push_back(line);
            echo = echo || c->echo_;
        }
    }
    if (echo) {
        std::string out = "velmora: " + line + "\n";
        // The write happens after the capture mutex is released, so slow output does not hold up
        // other loggers.
        std::fwrite(out.data(), 1, out.size(), stderr);
    }
}

LogCapture::LogCapture(bool echo) : echo_(echo) {
    std::lock_guard<std::mutex> lock(g_captureMutex);
    g_captures.push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard<std::mutex> lock(g_captureMutex);
    // Removes every entry for this capture, so no line is written into it after it is destroyed.
    g_captures.erase(std::remove(g_captures.begin(), g_captures.end(), this), g_captures.end());
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> l(mutex_);
    // Returns a copy, taken under the capture's mutex, that stays valid while logging goes on.
    return lines_;
}

bool LogCapture::contains(std::string_view needle) const {
    std::lock_guard<std::mutex> l(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& s) { return s.find(needle) != std::string::npos; });
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> l(mutex_);
    lines_.clear();
}

}  // namespace ns
