# The certificate the start-up installs (a damaged installation's file):
# scripts/fuzz fuzz_shell_certificate 300
# Seeds: the build's certificates (fuzz/make_seeds.py).
velmora_fuzz(fuzz_shell_certificate SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_certificate.cpp LIBS velmora_security)
