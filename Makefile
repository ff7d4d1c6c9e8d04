# make run    install what is missing, build (Release) and start the program
# make test   the same set-up, then every test (offscreen; "gui" tests on Xvfb)
# make bench  build and run the benchmark programs
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/main/zypandrel

# One ctest run on one virtual X server: "gui" tests use it, all others run
# on the offscreen platform (set per test in cmake/ZyTargets.cmake).
test: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1600x1200x24" \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@set -e; for b in $$(find $(BUILD)/bench -maxdepth 2 -type f -executable -name '*bench' | sort); do \
	  echo "== $$(basename $$b)"; QT_QPA_PLATFORM=offscreen $$b; done

clean:
	rm -rf $(BUILD)
