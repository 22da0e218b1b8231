# Thin wrapper over CMake and CTest. `make run` builds and starts RingWatch; `make test` builds
# and runs every unit and integration test.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all build run test unit integration bench screenshots demo install package format clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/monitor/RingWatch $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

integration: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L integration

bench: build
	./$(BUILD)/bench/sip_invite_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
	./$(BUILD)/bench/incomingcall_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
	./$(BUILD)/bench/feedexport_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

# PREFIX and DESTDIR as usual: make install PREFIX=/usr DESTDIR=/tmp/stage
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack

demo: build
	./$(BUILD)/tools/demo

screenshots: build
	./$(BUILD)/tools/screenshots $(BUILD)/screenshots

format:
	git ls-files '*.cpp' '*.h' | xargs -r clang-format -i

clean:
	rm -rf $(BUILD)
