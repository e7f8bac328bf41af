// Velmora's entry point. The application shell is not built yet: for now the
// program only says what it is.
#include <cstdio>

int main(int argc, char** argv) {
    std::printf("Velmora 0.1 - an airport-control game.\n"
                "The game's screens are not built yet; run `make test` to exercise what exists.\n");
    return 0;
}
