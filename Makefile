# make demo · make test · make bench · make fuzz · make windows
# Each installs the Debian and npm packages it needs when they are missing
# (quick when everything is there), configures and builds with the CMake
# presets, then runs.

DEB_PKGS := cmake ninja-build g++ pkg-config libwebkit2gtk-4.1-dev libgtk-3-dev libssh-dev libssl-dev \
            nlohmann-json3-dev libsoup-3.0-dev libgtest-dev openssh-client xvfb xauth xclip chromium \
            clang libclang-rt-14-dev jwm wmctrl xdotool x11-apps x11-utils \
            fonts-noto-color-emoji fonts-stix zlib1g-dev dbus-daemon nsis
JOBS ?= 2

.PHONY: all deps build test demo bench fuzz windows clean

all: build

deps:
	@missing=$$(for p in $(DEB_PKGS); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi
	@command -v npm >/dev/null || { SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq nodejs npm; }
	@[ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

# The fuzz run comes first so that ctest's summary closes the output. The
# Windows build is tested under wine from ctest (tests/win/run.sh).
test: build windows
	$(MAKE) --no-print-directory fuzz
	ctest --preset default -j $(JOBS)

# The Windows build, cross-built with mingw-w64 against static libraries that
# scripts/windows-deps.sh builds once from Debian's sources into a cache
# outside the checkout; laid out in dist/windows as installed. It takes the
# icon the Linux build draws, so it comes after that. A new prefix (other
# versions) starts the build folder afresh: its cache names the old one.
windows: build
	@prefix=$$(bash scripts/windows-deps.sh --print-prefix | tail -1) && \
	  { [ "$$(cat build-windows/deps-prefix 2>/dev/null)" = "$$prefix" ] || rm -rf build-windows; } && \
	  webview2=$$(bash scripts/webview2-sdk.sh --print-prefix | tail -1) && \
	  ZDL_WIN_DEPS="$$prefix" ZDL_WEBVIEW2="$$webview2" cmake --preset windows >/dev/null && \
	  echo "$$prefix" > build-windows/deps-prefix
	cmake --build --preset windows -j $(JOBS)
	rm -rf dist/windows
	cmake --install build-windows --prefix dist/windows >/dev/null
	@echo "dist/windows:"; cd dist/windows && find . -type f | sort | sed 's/^\./  /'

# libFuzzer targets (clang, sanitizers), each run for ZDL_FUZZ_SECONDS (30).
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	bash fuzz/run.sh

demo: build
	bash scripts/demo.sh

bench: build
	bash bench/run.sh

clean:
	rm -rf build build-fuzz build-windows dist
