# Everyday commands. Each one first installs whatever Debian packages are
# missing (scripts/install-deps.sh), then configures and builds in build/.

BUILD_DIR ?= build
WINDOWS_BUILD_DIR ?= build-windows
DEBIAN13_BUILD_DIR ?= build-debian13
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build run test test-native test-asan fuzz fuzz-smoke test-windows windows bench demo screenshots guide package release check-reproducible test-archive test-debian12 test-debian13 clean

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
# in a Debian 13 root, each Debian package installed in a fresh root of its
# release, the suite built against Debian 13's Qt, and two release builds
# compared byte for byte.
test: test-native test-asan fuzz-smoke test-windows test-archive test-debian12 test-debian13 check-reproducible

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

# The Debian package of this machine's release (vantrim_<version>+deb12_amd64.deb
# on Debian 12), built with CPack into $(BUILD_DIR)/.
package: build
	rm -f $(BUILD_DIR)/vantrim_*.deb
	cd $(BUILD_DIR) && cpack -G DEB

# The Debian 12 package installed with apt in a fresh Debian 12 root, and the
# installed program started there on a virtual display (root or sudo:
# debootstrap, chroot; the root is made once and kept in ~/.cache/vantrim/,
# with the packages apt fetches).
test-debian12: package
	bash packaging/test-apt-install.sh bookworm $(BUILD_DIR)/vantrim_*.deb $(BUILD_DIR)/fixtures/vantrim-make-demo

# The native build in a Debian 13 root ($(DEBIAN13_BUILD_DIR)/), against its
# Qt, with warnings as errors, and every suite run there; then the Debian 13
# package made from that build, installed with apt in a fresh Debian 13 root
# and started there. The roots and the build's compiler cache are made once
# and kept in ~/.cache/vantrim/.
test-debian13: build
	JOBS=$(JOBS) bash scripts/debian-build.sh trixie test $(DEBIAN13_BUILD_DIR)
	bash packaging/test-apt-install.sh trixie $(DEBIAN13_BUILD_DIR)/vantrim_*.deb $(BUILD_DIR)/fixtures/vantrim-make-demo

# The release of the checked-out commit in dist/: the Debian 12 package
# (built here, on Debian 12) and the Debian 13 one (built in a Debian 13
# root), the Windows zip, the Linux archive, the source, release notes and
# SHA256SUMS. Refuses a working tree that differs from its commit.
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
	rm -rf $(BUILD_DIR) $(WINDOWS_BUILD_DIR) $(DEBIAN13_BUILD_DIR) build-release dist
