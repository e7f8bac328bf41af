# Velmora: the two commands a player or a developer needs.
#   make run   installs what is missing, builds the release and starts the game
#   make test  installs what is missing, builds with ASan+UBSan and runs every test
#   make test-tsan  the same suite built with ThreadSanitizer (build/tsan)
#   make format  applies the house style (.clang-format) to every C++ file;
#                scripts/format --changed only to the lines changed since main
JOBS ?= $(shell nproc)

.PHONY: run test test-tsan deps build-release build-test build-tsan bench fuzz format clean

deps:
	scripts/install-deps

build-release: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF
	cmake --build build/release -j $(JOBS)

run: build-release
	./build/release/velmora

# The sanitized suite is compiled by clang: its unoptimised, instrumented
# code takes about a third of the compile time GCC's does, which is most of
# `make test` on a small machine. The ThreadSanitizer suite and the release
# stay with the default compiler, so both compilers build and run the tests.
build-test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/test -j $(JOBS)

test: build-test
	cd build/test && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

build-tsan: deps
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_TSAN=ON
	cmake --build build/tsan -j $(JOBS)

test-tsan: build-tsan
	cd build/tsan && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=ON
	cmake --build build/bench -j $(JOBS)

format:
	scripts/format

clean:
	rm -rf build
