# Thin front for the CMake build: make run, make test, make bench.
BUILD ?= build
TYPE  ?= RelWithDebInfo
PREFIX ?= /usr/local
JOBS  ?= $(shell nproc)

.PHONY: all deps configure build run test bench install clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	    echo "No display: starting Tessaly under Xvfb"; exec xvfb-run -a $(BUILD)/bin/Tessaly; \
	else exec $(BUILD)/bin/Tessaly; fi

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BUILD)/bench/engine_bench
	@QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 $(BUILD)/bench/window_bench

install: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cmake --install $(BUILD)

clean:
	rm -rf $(BUILD)
