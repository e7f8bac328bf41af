// Stands in for one of WebKit's processes before the program's memory
// watch (web_engine_test.cpp): takes the name its first argument gives (as
// the kernel shows it), holds as many MiB of memory of its own as its second
// says, writes "ready" and waits to be ended.
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::size_t size = std::strtoull(argv[2], nullptr, 10) << 20;
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return 1;
    for (std::size_t at = 0; at < size; at += 4096) static_cast<volatile char*>(memory)[at] = 1;
    ::prctl(PR_SET_NAME, argv[1]);
    if (::write(1, "ready\n", 6) != 6) return 1;
    for (;;) ::pause();
}
