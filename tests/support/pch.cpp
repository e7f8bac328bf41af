// Only here so that the precompiled test headers have a target to be built
// with (see velmora_test_pch).
