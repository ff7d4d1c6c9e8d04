# make run    install what is missing, build (Release) and start the program
# make test   the same set-up, then every test (offscreen; "gui" tests on Xvfb)
# make test-sanitize  the tests of lib/ and the fuzz replays built with AddressSanitizer and
#             UndefinedBehaviorSanitizer into build-asan/ (SANITIZE_TESTS: a ctest regex, "."
#             for every test); a report fails the test it comes from
# make test-tsan  the codec, search and text-viewer tests that run threads, with ThreadSanitizer
#             (build-tsan/)
# make bench  build and run the benchmark programs
# make fuzz   build the fuzz targets with clang and the sanitizers into build-fuzz/ and run
#             each for FUZZ_SECONDS (FUZZ_TARGETS="a b" runs some; FUZZ_JOBS at a time)
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

SAN_BUILD ?= build-asan
SANITIZE_TESTS ?= ^(lib_|fuzz/)

TSAN_BUILD ?= build-tsan
TSAN_TESTS ?= ^lib_(platform/SjisCodec|search/Grep|viewers/Bv(Layout|Strings)|archive/GzipPipe)Test$$

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run test test-sanitize test-tsan bench fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program and what it loads at run time; tests and benchmarks wait
# for `make test` and `make bench`.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target zypandrel zypandrel_help
	$(BUILD)/src/main/zypandrel

# One ctest run on one virtual X server: "gui" tests use it, all others run
# on the offscreen platform (set per test in cmake/ZyTargets.cmake).
test: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1600x1200x24" \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# -O1 with line tables only: the reports name their lines, the build stays short.
SAN_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZY_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"

$(SAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(SAN_BUILD) -G Ninja $(SAN_FLAGS) -DZY_SANITIZE=ON $(CMAKE_FLAGS)

$(TSAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja $(SAN_FLAGS) -DZY_TSAN=ON $(CMAKE_FLAGS)

# $(call run-tests,<build folder>,<ctest regex>): builds only what the
# selected tests run, then runs them; the sanitizers' options are set per test
# (cmake/ZyTargets.cmake).
define run-tests
	cmake $(1) >/dev/null # tests added since the last run
	cmake --build $(1) -j $(JOBS) --target $$(cd $(1) && \
	  ctest -N -R '$(2)' | sed -n 's|^ *Test *#[0-9]*: *||p' | \
	  sed 's|^fuzz/|fuzzreplay_|; t; s|/|_|g; s|^|test_|')
	cd $(1) && xvfb-run -a -s "-screen 0 1600x1200x24" \
	  ctest --output-on-failure -j $(JOBS) -R '$(2)'
endef

test-sanitize: deps $(SAN_BUILD)/build.ninja
	$(call run-tests,$(SAN_BUILD),$(SANITIZE_TESTS))

test-tsan: deps $(TSAN_BUILD)/build.ninja
	$(call run-tests,$(TSAN_BUILD),$(TSAN_TESTS))

bench: build
	@set -e; for b in $$(find $(BUILD)/bench -maxdepth 2 -type f -executable -name '*bench' | sort); do \
	  echo "== $$(basename $$b)"; QT_QPA_PLATFORM=offscreen $$b; done

fuzz:
	@bash scripts/install-deps.sh fuzz
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZY_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target zyfuzz_all
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzz.sh $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
