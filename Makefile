# SPDX-License-Identifier: GPL-3.0-or-later
# A thin layer over the CMake presets. Each target first installs what it needs
# (scripts/install-deps.sh).
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all configure deps deps-build deps-clang deps-package deps-web build run run-reqgen test asan clang release \
        bench bench-web fuzz format install uninstall deb web serve-web test-web

all: build

deps:
	@bash scripts/install-deps.sh base

deps-build:
	@bash scripts/install-deps.sh build

deps-clang:
	@bash scripts/install-deps.sh base clang

deps-package:
	@bash scripts/install-deps.sh base package

deps-web:
	@bash scripts/install-deps.sh base web

configure: deps
	cmake --preset default >/dev/null

build: configure
	cmake --build --preset default

# Only the program it starts, not the tests.
run: configure
	cmake --build --preset default --target artshow
	cd demo && ../build/bin/artshow

# reqgen writes its request into the current folder: a folder of its own in build/.
run-reqgen: configure
	cmake --build --preset default --target reqgen
	mkdir -p build/requests
	cd build/requests && ../bin/reqgen

# Every test: the native ones, then the browser page's.
test: build
	ctest --preset default
	$(MAKE) --no-print-directory test-web

asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan

clang: deps-clang
	cmake --preset clang >/dev/null
	cmake --build --preset clang

release: deps
	@bash scripts/install-deps.sh bench
	cmake --preset release >/dev/null
	cmake --build --preset release

# Every benchmark: the Google Benchmark programs, then CPU use while waiting, in tmux and in
# the window (on Xvfb), Speed 10's playback time in tmux, the start-up's system calls, and the
# pictures beside ansilove.
bench: release
	set -e; for b in build-release/bin/*_bench; do echo "== $$b"; $$b; done
	bash bench/artshow_startup_calls.sh build-release/bin/artshow_bench
	bash bench/artshow_idle_cpu.sh build-release/bin/artshow
	bash bench/artshow_speed10.sh build-release/bin/artshow
	bash bench/reqgen_idle_cpu.sh build-release/bin/reqgen
	bash bench/window_idle_cpu.sh build-release/bin
	bash bench/startup.sh build-release/bin
	python3 bench/ansiscreen_vs_ansilove.py build-release/bin

fuzz: deps-clang
	bash scripts/fuzz.sh

format:
	@bash scripts/install-deps.sh format
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# What is installed, and what goes into the .deb, is built in folders of their own: the release
# configuration without tests or benchmarks. make install lists what it installed (the paths
# with DESTDIR) in build-install/installed-files.txt, which make uninstall removes again; the
# .deb's staging never touches that list.
RELEASE_ONLY = -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DSD_TESTS=OFF \
               -DSD_BENCH=OFF

install: deps-build
	cmake -S . -B build-install $(RELEASE_ONLY) -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	cmake --build build-install
	DESTDIR="$(DESTDIR)" cmake --install build-install --strip
	bash scripts/installed-files.sh add build-install/installed-files.txt \
	  "$(DESTDIR)" build-install/install_manifest.txt

uninstall:
	bash scripts/installed-files.sh remove build-install/installed-files.txt

# A Debian package in build-deb/, built with Debian's hardening flags.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: deps-build deps-package
	ldflags="$$($(DEB_FLAGS) LDFLAGS)"; \
	cmake -S . -B build-deb $(RELEASE_ONLY) -DCMAKE_INSTALL_PREFIX=/usr -DSD_DEBIAN_LAYOUT=ON \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$$ldflags" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$ldflags" >/dev/null
	cmake --build build-deb
	cd build-deb && cpack -G DEB

# The browser build in build-web/ (index.html, the programs' JavaScript and WebAssembly). Its
# code generators come from the native build; emcc's optimizer finds Debian's node modules
# through NODE_PATH.
WEB_ENV = NODE_PATH=/usr/share/nodejs
web: build deps-web
	$(WEB_ENV) emcmake cmake -S . -B build-wasm -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DSD_HOST_BUILD="$(CURDIR)/build" -DSD_TESTS=OFF -DSD_BENCH=OFF >/dev/null
	$(WEB_ENV) cmake --build build-wasm

# The page on http://127.0.0.1:8080/ for a local try.
serve-web: web
	node web/tests/serve.js build-web 8080

# The page in headless Chromium against the native programs (puppeteer-core from npm).
test-web: web
	cd web/tests && npm ci --no-audit --no-fund --loglevel=error
	cd web/tests && node --test e2e.test.js

# Load to first frame, the files' sizes, Speed 10 playback beside the native machine's.
bench-web: web release
	cd web/tests && npm ci --no-audit --no-fund --loglevel=error
	node bench/web_bench.js
