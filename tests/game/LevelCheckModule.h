// Runs a Python text against the level generator's check module (imported
// as `c` after `from levelgen import check as c`) and returns what it
// printed, errors included. The test program defines VELMORA_PYTHON and
// VELMORA_SOURCE_DIR.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace leveltest {

inline std::string levelCheckModulePrints(std::string const& body)
{
    // Single-quoted for the shell, so the Python text uses double quotes.
    std::string script = "import sys\n"
                         "sys.path.insert(0, sys.argv[1])\n"
                         "from levelgen import check as c\n" +
                         body;
    std::string command =
        std::string(VELMORA_PYTHON) + " -B -c '" + script + "' '" + VELMORA_SOURCE_DIR + "/assets/levels' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    if (pipe) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe.get()))
            output += buffer;
    }
    return output;
}

}  // namespace leveltest
