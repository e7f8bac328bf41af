// Opens the web page module as the program does and writes what came of it
// into the file its argument names: "opened" or "not opened", then the
// lines the loader logged. Copies of it stand in for a copy of the program
// (module_test.cpp).
#include <cstdlib>
#include <fstream>

#include "platform/foundation/Log.h"
#include "platform/webkit/WebModule.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    bool opened;
    std::ofstream out(argv[1]);
    {
        ns::LogCapture log;
        opened = web::webModule() != nullptr;
        out << (opened ? "opened" : "not opened") << "\n";
        for (const std::string& line : log.lines()) out << line << "\n";
    }
    out.close();
    // Ends here: the libraries the module brought keep what they made.
    std::_Exit(out ? 0 : 1);
}
