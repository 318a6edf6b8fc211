# Entry points: `make demo` runs the tour against the virtual printer,
# `make test` builds everything and runs every test.
JOBS ?= $(shell $(CURDIR)/scripts/jobs)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
PACKAGE_BUILD ?= build-package
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?=
FUZZ_SEED ?=

WIN64_BUILD ?= build-win64
WIN32_BUILD ?= build-win32

.PHONY: demo test test-asan fuzz bench deps fuzz-deps build clean docs package test-package \
        windows test-windows windows-deps windows-package

deps:
	@./scripts/install-deps

fuzz-deps:
	@./scripts/install-deps --fuzz

windows-deps:
	@./scripts/install-deps --windows

# Configures and builds TARGET (everything by default) in DIR; the build's own output
# goes to a log, shown when something fails.
define cmake_build
	@echo "Building $(if $(3),$(3),fpdrv and its tests) in $(1)/ (log: $(1)/build.log)"
	@mkdir -p $(1)
	@{ cmake -S . -B $(1) $(2) && \
	   cmake --build $(1) -j $(JOBS) $(if $(3),--target $(3)) -- --no-print-directory; } \
	   >$(1)/build.log 2>&1 || \
	   { tail -n 40 $(1)/build.log; echo "Build failed; see $(1)/build.log"; exit 1; }
endef

build: deps
	$(call cmake_build,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo)

demo: deps
	$(call cmake_build,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo,fpdrv)
	@./$(BUILD)/tools/fpdrv demo

# docs/host-functions.md is generated from the driver's catalogue; a test fails when it
# is out of date.
docs: deps
	$(call cmake_build,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo,fpdrv)
	@mkdir -p docs
	@./$(BUILD)/tools/fpdrv help --markdown > docs/host-functions.md
	@echo "Wrote docs/host-functions.md"

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	$(call cmake_build,$(ASAN_BUILD),-DCMAKE_BUILD_TYPE=Debug -DFPDRV_SANITIZE=ON -DFPDRV_BUILD_BENCH=OFF)
	@ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The libFuzzer targets built with Clang, each run for FUZZ_SECONDS (or FUZZ_RUNS inputs,
# from mutation seed FUZZ_SEED when given); fails on a finding.
fuzz: fuzz-deps
	$(call cmake_build,$(FUZZ_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DFPDRV_FUZZ=ON -DFPDRV_BUILD_BENCH=OFF,fpdrv-fuzzers)
	@FUZZ_RUNS=$(FUZZ_RUNS) FUZZ_SEED=$(FUZZ_SEED) ./scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Debian packages, built for /usr in $(PACKAGE_BUILD)/ (the .deb files land there);
# test-package installs them with apt-get (as root), tries them and removes them.
package:
	@./scripts/install-deps --package
	$(call cmake_build,$(PACKAGE_BUILD),-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DFPDRV_BUILD_TESTS=OFF)
	@rm -f $(PACKAGE_BUILD)/*.deb
	@cd $(PACKAGE_BUILD) && cpack -G DEB >cpack.log 2>&1 || { tail -n 40 cpack.log; exit 1; }
	@ls $(PACKAGE_BUILD)/*.deb

test-package: package
	@./scripts/test-package $(PACKAGE_BUILD)

bench: deps
	$(call cmake_build,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo,fpdrv-bench)
	@./$(BUILD)/bench/fpdrv-bench

# libfpdrv.dll and fpdrv.exe for 64-bit and 32-bit Windows, cross-built with mingw-w64.
windows: windows-deps
	$(call cmake_build,$(WIN64_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake)
	$(call cmake_build,$(WIN32_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake)

# The Windows builds' tests under Wine, and fpdrv.exe on a COM port against the Linux
# printer (so the Linux fpdrv is built too).
test-windows: windows
	$(call cmake_build,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo,fpdrv)
	@./scripts/test-windows $(BUILD)/tools/fpdrv $(JOBS) $(WIN64_BUILD) $(WIN32_BUILD)

# $(WIN64_BUILD)/fpdrv-windows-VERSION.zip: both architectures' DLLs, import libraries, .def, the
# header, fpdrv.exe, the examples and README-windows.txt.
windows-package: windows
	@./scripts/windows-package $(WIN64_BUILD) $(WIN32_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD) $(WIN64_BUILD) $(WIN32_BUILD)
