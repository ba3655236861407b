# Everyday commands. Each one first installs whatever Debian packages are
# missing (scripts/install-deps.sh), then configures and builds in build/.

BUILD_DIR ?= build
WINDOWS_BUILD_DIR ?= build-windows
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build run test test-native test-asan fuzz fuzz-smoke test-windows windows bench demo screenshots guide package release check-reproducible test-archive clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/vantrim

# Every test: the suite in the normal build, the suite under the sanitizers,
# a short run of each fuzzer, the Windows build under Wine, the Linux archive
# in a Debian 13 root, and two release builds compared byte for byte.
test: test-native test-asan fuzz-smoke test-windows test-archive check-reproducible

test-native: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/); any report fails the test that made it.
test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The libFuzzer targets (clang, build-fuzz/): FUZZ_SECONDS each with `make fuzz`,
# about 20 seconds each with `make fuzz-smoke`.
FUZZ_SECONDS ?= 300
fuzz fuzz-smoke: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	bash fuzz/run-fuzzers.sh $(if $(filter fuzz-smoke,$@),20,$(FUZZ_SECONDS))

# Vantrim.exe cross-built with mingw-w64 against a static Qt built from
# Debian's source (the first time about 20 minutes, then cached outside the
# checkout), and its release archive dist/Vantrim-<version>-windows-x64.zip.
windows: deps
	JOBS=$(JOBS) bash windows/build-program.sh $(WINDOWS_BUILD_DIR)

# The Windows build tested under Wine: the Win32 pieces on their own, every
# Qt Test suite, and a smoke run of Vantrim.exe on a virtual display, under
# the host's Wine; then the pieces and the suites again under Debian 13's
# Wine in a Debian 13 root (root or sudo: debootstrap, chroot; the root is
# made once and kept in ~/.cache/vantrim/).
test-windows: deps
	JOBS=$(JOBS) bash windows/run-tests.sh $(BUILD_DIR)/windows $(WINDOWS_BUILD_DIR)

# Every job timed against the file system's own work on the same input
# (a few minutes); the results go to docs/performance.md.
bench: build
	$(BUILD_DIR)/bench/vantrim-bench --write docs/performance.md

# The pictures of the player's guide (docs/guide.md) in docs/images/: the
# real window over the demo's sample installation, drawn offscreen, one PNG
# per situation; the same bytes on every run on one machine.
screenshots: build
	./$(BUILD_DIR)/screenshots/vantrim-screenshots docs/images

# The player's guide with its pictures as one HTML file that needs nothing
# beside it, $(BUILD_DIR)/packaging/Guide.html (scripts/make-guide-html.sh),
# the one the Debian package and the Linux archive carry.
guide: configure
	cmake --build $(BUILD_DIR) --target vantrim_docs
	@echo "Guide: $(BUILD_DIR)/packaging/Guide.html"

# The Debian package, built with CPack into $(BUILD_DIR)/.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# The release of the checked-out commit in dist/: the Debian package, the
# Windows zip, the Linux archive, the source, release notes and SHA256SUMS.
# Refuses a working tree that differs from its commit.
release: deps
	JOBS=$(JOBS) bash scripts/make-release.sh

# The release built twice, in two fresh clones of the commit, and compared
# byte for byte; what differs is listed by diffoscope.
check-reproducible: deps
	JOBS=$(JOBS) bash scripts/check-reproducible.sh

# The Linux archive, made from the normal build, started in a fresh Debian 13
# root with no Qt, over a sample installation (root or sudo: debootstrap,
# chroot; the root is made once and kept in ~/.cache/vantrim/).
test-archive: build
	bash packaging/linux-archive/make-archive.sh $(BUILD_DIR) $(BUILD_DIR)/archive
	bash packaging/linux-archive/test-archive.sh $(BUILD_DIR)/archive $(BUILD_DIR)/fixtures/vantrim-make-demo

# The program against a freshly generated sample installation.
demo: build
	@dir=$$(mktemp -d /tmp/vantrim-demo.XXXXXX) && \
	prefix=$$(./$(BUILD_DIR)/fixtures/vantrim-make-demo "$$dir") && \
	echo "Sample installation: $$dir" && \
	WINEPREFIX="$$prefix" ./$(BUILD_DIR)/vantrim

clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_BUILD_DIR) build-release dist
