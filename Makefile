# Entry points: `make demo` runs the tour against the virtual printer,
# `make test` builds everything and runs every test.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: demo test test-asan bench deps build clean

deps:
	@./scripts/install-deps

# The build's own output goes to a log, shown when something fails.
build: deps
	@echo "Building fpdrv in $(BUILD)/ (log: $(BUILD)/build.log)"
	@mkdir -p $(BUILD)
	@{ cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo && \
	   cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory; } >$(BUILD)/build.log 2>&1 || \
	   { tail -n 40 $(BUILD)/build.log; echo "Build failed; see $(BUILD)/build.log"; exit 1; }

demo: build
	@./$(BUILD)/tools/fpdrv demo

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DFPDRV_SANITIZE=ON -DFPDRV_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) -- --no-print-directory
	@ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

bench: build
	@./$(BUILD)/bench/fpdrv-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
