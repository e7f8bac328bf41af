// A web page module of another build: its marker names another build, so
// the program never opens it (nothing here would work with the program).
extern "C" __attribute__((used, visibility("default"))) const char velmora_other_build[] =
    "velmora-web-build:0123456789abcdef0123456789abcdef";
extern "C" __attribute__((visibility("default"))) const void* velmora_webkit_module() { return nullptr; }
