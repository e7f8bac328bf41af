// Only here so that the precompiled library headers have a target to be
// built with (see velmora_lib_pch).
