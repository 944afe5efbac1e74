# The two commands of a fresh machine: `make run` and `make test`.
PRESET ?= default
BUILD := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test test-asan bench screenshots fuzz fuzz-list clean

setup:
	@bash tools/setup.sh

configure: setup
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/quillmar

test: build
	@bash tools/run-tests.sh $(BUILD)

test-asan:
	@$(MAKE) --no-print-directory test PRESET=asan

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quillmar_bench
	@$(BUILD)/quillmar_bench

# The main window over a fixture library, light and dark, into build/screenshots/.
# Run like the web-engine tests: a scratch home, and no network but loopback.
screenshots: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quillmar-screenshots
	@scratch=$$(mktemp -d) && mkdir -p $$scratch/runtime && chmod 700 $$scratch/runtime && \
	  HOME=$$scratch XDG_CONFIG_HOME=$$scratch/.config XDG_DATA_HOME=$$scratch/.local/share \
	  XDG_CACHE_HOME=$$scratch/.cache XDG_RUNTIME_DIR=$$scratch/runtime QT_QPA_PLATFORM=offscreen \
	  unshare -n bash -c 'ip link set lo up 2>/dev/null || true; exec "$$0" build/screenshots --webEngineArgs "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1 , EXCLUDE localhost"' \
	  $(BUILD)/quillmar-screenshots; status=$$?; rm -rf $$scratch; exit $$status

# Every fuzz target for SECONDS each (60 unless given), or one: TARGET=feed.
SECONDS ?= 60
fuzz: setup
	@cmake --preset fuzz >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzz_targets
	@status=0; for target in $(or $(TARGET),$$(bash tools/fuzz.sh list build/fuzz/fuzz)); do \
	  FUZZ_SECONDS=$(SECONDS) bash tools/fuzz.sh run build/fuzz/fuzz $$target || status=1; done; exit $$status

fuzz-list: setup
	@cmake --preset fuzz >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzz_targets
	@bash tools/fuzz.sh list build/fuzz/fuzz

clean:
	@rm -rf build
