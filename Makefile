# A thin layer over the CMake presets.
.PHONY: deps build run test asan clang release bench fuzz format

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default

run: build
	cd demo && ../build/bin/artshow

test: build
	ctest --preset default

asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan

clang: deps
	cmake --preset clang >/dev/null
	cmake --build --preset clang

release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release

bench: release
	./build-release/bin/pc_bench

fuzz: deps
	bash scripts/fuzz.sh

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
