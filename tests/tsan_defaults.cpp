// Built into every test program of a ThreadSanitizer build (VELMORA_TSAN):
// the runtime asks for these before main.
//
// The suppressions: TSan cannot see the locking inside libraries that are
// not built with it, Mesa's software rasteriser (its own worker threads) and
// OpenAL Soft with PulseAudio under it (the mixing thread). Reports whose stacks run
// through their internals are about those libraries, not about Velmora.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }

extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:swrast_dri.so\n"
           "race:swrast_dri.so\n"
           "race:libpulsecommon\n"
           "race:libpulse.so\n"
           "race:libopenal.so\n";
}
