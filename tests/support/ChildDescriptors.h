// What a program the game starts holds open: a stand-in tool's shell line
// that lists its descriptors into a file, and the reading of that list.
//
//   testsupport::MailProgram tool("xdg-open", 0, testsupport::listDescriptorsInto(list));
//   ... the program starts the tool ...
//   EXPECT_EQ(testsupport::listedDescriptors(list), (std::set<int>{0, 1, 2}));
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace testsupport {

// The shell becomes ls, which lists the descriptors it was given (the
// shell's own script descriptor is close-on-exec).
inline std::string listDescriptorsInto(const std::filesystem::path& file) {
    return "exec /bin/ls -l /proc/self/fd > '" + file.string() + "'";
}

// Whether the list is complete (ls has ended and written it).
inline bool descriptorListWritten(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    bool listed = false;
    while (std::getline(in, line)) listed = listed || line.find(" -> ") != std::string::npos;
    return listed;
}

// The descriptor numbers listed, without ls's own handle on the folder it
// lists ("3 -> /proc/<pid>/fd").
inline std::set<int> listedDescriptors(const std::filesystem::path& file) {
    std::set<int> fds;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        std::size_t start = line.rfind(' ', arrow - 1);
        start = start == std::string::npos ? 0 : start + 1;
        const std::string number = line.substr(start, arrow - start);
        const std::string target = line.substr(arrow + 4);
        if (target.rfind("/proc/", 0) == 0 && target.size() > 9 && target.compare(target.size() - 3, 3, "/fd") == 0)
            continue;
        if (!number.empty() && std::isdigit(static_cast<unsigned char>(number[0]))) fds.insert(std::stoi(number));
    }
    return fds;
}

}  // namespace testsupport
