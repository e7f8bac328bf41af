// The module's one entry: what the program's web view takes from it.
#include "platform/webkit/WebModule.h"
#include "platform/webkit/gtk/GtkHost.h"
#include "platform/webkit/gtk/GtkWebEngine.h"

extern "C" __attribute__((visibility("default"))) const web::ModuleEntry* velmora_webkit_module() {
    static const web::ModuleEntry entry{
        web::kModuleVersion,      &web::gtk::createEngine, &web::gtk::startHost,
        &web::gtk::hostAvailable, &web::gtk::hostBackend,  &web::gtk::hostSandboxed,
    };
    return &entry;
}
