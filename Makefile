# Thin wrapper over CMake and CTest. `make run` builds and starts RingWatch; `make test` builds
# and runs every unit and integration test.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all build run test sanitize unit integration bench soak fuzz screenshots demo install package format clean \
	cross-arm64 test-arm64 package-arm64

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/monitor/RingWatch $(ARGS)

# Every test, then once more in an AddressSanitizer + UndefinedBehaviorSanitizer build.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) sanitize

SANITIZE_BUILD ?= build-asan
sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DRINGWATCH_SANITIZE=ON \
	    -DRINGWATCH_BUILD_BENCH=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --output-on-failure -j $(JOBS) -E install_package_test

unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

integration: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L integration

bench: build
	./$(BUILD)/bench/sip_invite_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
	./$(BUILD)/bench/incomingcall_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
	./$(BUILD)/bench/feedexport_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
	./$(BUILD)/bench/vcard_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
	./$(BUILD)/bench/carddav_bench
	./$(BUILD)/bench/update_bench
	./$(BUILD)/bench/flood_bench
	./$(BUILD)/bench/memory_bench
	./$(BUILD)/bench/call_path_bench
	./$(BUILD)/bench/mqtt_bench

# A month in an hour (needs root: network namespaces); SOAK_MINUTES=10 make soak for a shorter run.
SOAK_MINUTES ?= 60
soak: build
	./$(BUILD)/bench/soak_bench --minutes $(SOAK_MINUTES)

# PREFIX and DESTDIR as usual: make install PREFIX=/usr DESTDIR=/tmp/stage
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack

# arm64 (a Raspberry Pi with Debian 12), cross-built with Debian's multiarch toolchain after
# `bash scripts/install-cross-deps`; no benchmarks, sanitizers or fuzzers there.
ARM64_BUILD ?= build-arm64
$(ARM64_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ARM64_BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-arm64.cmake -DRINGWATCH_BUILD_BENCH=OFF

cross-arm64: $(ARM64_BUILD)/CMakeCache.txt
	cmake --build $(ARM64_BUILD) -j $(JOBS)

# Under qemu-user (the toolchain's emulator, no binfmt_misc): the unit tests; the real-process
# tests (RingWatch and RingWatch-headless as programs, against Kamailio on loopback); the .deb.
# The other integration tests stay with the amd64 run: they test the same code against the same
# peers, and the desktop ones need an X server, a tray and D-Bus around the emulated program.
ARM64_PROCESS_TESTS = ^(SingleInstance|RealProcess|Signals/WindowedSignal)\.
test-arm64: cross-arm64
	cd $(ARM64_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit
	cd $(ARM64_BUILD) && ctest --output-on-failure -L integration -R '$(ARM64_PROCESS_TESTS)'
	cd $(ARM64_BUILD) && ctest --output-on-failure -L package

# → $(ARM64_BUILD)/ringwatch_<version>_arm64.deb
package-arm64: cross-arm64
	cd $(ARM64_BUILD) && cpack

demo: build
	./$(BUILD)/tools/demo

# FUZZ_SECONDS=600 make fuzz for a long run
fuzz:
	bash scripts/fuzz

# On a virtual X display with a notification server, so that a call's notification is taken
# too; without Xvfb, the windows alone on the offscreen platform.
screenshots: build
	if command -v xvfb-run >/dev/null && command -v dunst >/dev/null; then \
		xvfb-run -a -s "-screen 0 800x600x24" dbus-run-session -- \
			bash tools/screenshots-desktop.sh ./$(BUILD)/tools/screenshots $(BUILD)/screenshots; \
	else ./$(BUILD)/tools/screenshots $(BUILD)/screenshots; fi

format:
	git ls-files '*.cpp' '*.h' | xargs -r clang-format -i

clean:
	rm -rf $(BUILD)
