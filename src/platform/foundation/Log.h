// The system-log stand-in: one line per call on standard error, formatted
// with ns::format (so %@ works). Tests can capture what was logged.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Format.h"

namespace ns {

void logLine(const std::string& line);

template <class... Args> void Log(std::string_view fmt, const Args&... args) { logLine(format(fmt, args...)); }

// While alive, every logged line is also recorded here (from any thread).
// Captures nest; each one sees the lines logged during its own life.
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view needle) const;
    void clear();

private:
    friend void logLine(const std::string& line);
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    bool echo_;
};

}  // namespace ns
