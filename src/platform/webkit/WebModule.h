// The WebKitGTK side of the web view is a module of its own
// ("velmora-webkit.so", from src/platform/webkit/gtk), opened when the first
// page is needed (Engine::create(), startGtk()): the program starts without
// GTK, WebKit and the libraries they bring. The module uses the program's
// own code (run loop, log, the engine base), which the program exports for
// it.
//
// It is looked for beside the program only (test programs have a link to
// the build's beside them), and opened only when it was made by the
// program's own build: the build identifier (WebBuildId.cmake, from the
// module's compiled parts) is compiled into the program and, as the marker
// "velmora-web-build:<identifier>", into the module, where the program
// reads it before opening the file. When it is not there, of another build
// or cannot be opened (logged once) every engine is one without pages.
#pragma once

#include <memory>
#include <string>

#include "platform/webkit/WebEngine.h"

namespace web {

inline constexpr const char* kModuleFileName = "velmora-webkit.so";
inline constexpr const char* kModuleEntrySymbol = "velmora_webkit_module";
inline constexpr int kModuleVersion = 1;
inline constexpr const char* kModuleBuildMarker = "velmora-web-build:";

// What the module offers, from its entry function (extern "C", named
// kModuleEntrySymbol, returning a pointer to one of these).
struct ModuleEntry {
    int version;
    std::unique_ptr<Engine> (*createEngine)();
    bool (*startGtk)();
    bool (*gtkAvailable)();
    std::string (*gtkBackend)();
    bool (*webProcessSandboxed)();
};

// Opens the module at the first call; null when it cannot be opened.
const ModuleEntry* webModule();
// Whether the module is open (it is never opened by this question).
bool webModuleOpened();
// An engine whose loads fail at once with -2000 and whose scripts give "".
std::unique_ptr<Engine> createEngineWithoutPages();
// Before the first page: where the module is (tests).
void setModulePathForTesting(std::string path);
// The build identifier in the module file at `path` (the hexadecimal
// digits after its marker); "" when it has none or cannot be read.
std::string moduleBuildOf(const std::string& path);
// The build identifier this program takes a module of.
const char* programModuleBuild();

}  // namespace web
