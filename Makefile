# Thin wrapper around CMake; the build directory is out/.
BUILD_DIR ?= out
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_DIR ?= $(BUILD_DIR)/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = ini_text_fuzz rc_script_fuzz fpc_line_fuzz reuse_state_fuzz compiler_message_fuzz
RELIABILITY_DIR ?= $(BUILD_DIR)/reliability

.PHONY: all configure check demo toolchain demo-win32 bench difftest side-by-side install package clean format fuzz reliability-report

all: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

configure:
	@test -f $(BUILD_DIR)/CMakeCache.txt || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

# Every test, the short form of the differential test of incremental builds
# (label difftest) among them; make difftest runs that at length.
check: all
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The programs that the demo runs: marbuild, its compiler libraries and runtime files.
DEMO_TARGETS = marbuild qxkpd10 qxrcd10 kpdll25 kpdll30

# Builds only what the demo needs, then runs marbuild on a copy of samples/tree in
# $(BUILD_DIR)/demo. The sub-makes of CMake would otherwise announce every directory.
demo: configure
	@MAKEFLAGS= cmake --build $(BUILD_DIR) -j $(JOBS) --target $(DEMO_TARGETS) -- --no-print-directory
	@scripts/demo.sh "$(BUILD_DIR)"

# The Win32 cross toolchain (scripts/win32_toolchain.sh) in $(BUILD_DIR)/toolchain,
# made once from the machine's Free Pascal sources (Debian: fpc-source).
toolchain: configure
	@MAKEFLAGS= cmake --build $(BUILD_DIR) --target toolchain -- --no-print-directory

# The demo for Win32: the sample tree built with the cross toolchain, and the
# IDE program run under Wine (when Wine is installed).
demo-win32: configure
	@MAKEFLAGS= cmake --build $(BUILD_DIR) -j $(JOBS) --target $(DEMO_TARGETS) toolchain -- --no-print-directory
	@scripts/demo.sh "$(BUILD_DIR)" -Win32

# A separate clang build of the fuzz targets alone; each runs FUZZ_SECONDS.
fuzz:
	@test -f $(FUZZ_DIR)/CMakeCache.txt || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON -DWARNINGS_AS_ERRORS=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZ_TARGETS)
	tests/fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Builds everything, runs the micro and whole-program benchmarks and writes
# docs/PERFORMANCE.md (bench/run.sh; installs hyperfine and libbenchmark-dev
# when they are missing and it may).
bench:
	bench/run.sh "$(BUILD_DIR)"

# Random edits of a tree, each incremental build compared with a whole build of a
# copy (bench/difftest.py); fails on any stale output. TREE is a source tree, or
# UNITS a number of units for a tree of bench/make_tree.py instead.
SEED ?= 1
STEPS ?= 40
TARGET ?= -OS2
TREE ?= samples/tree
UNITS ?= 0
difftest: configure
	@MAKEFLAGS= cmake --build $(BUILD_DIR) -j $(JOBS) --target $(DEMO_TARGETS) -- --no-print-directory
	bench/difftest.py --build "$(BUILD_DIR)" --tree "$(TREE)" --units $(UNITS) --seed $(SEED) \
	  --steps $(STEPS) --target=$(TARGET) --results "$(BUILD_DIR)/difftest.json"

# marbuild's whole build of a generated tree of SIDE_BY_SIDE_UNITS units side by side
# with a plain script of the same fpc commands and copies, and fpc's share of the
# build (bench/side_by_side.sh, a few minutes); fails when the two trees differ.
SIDE_BY_SIDE_UNITS ?= 450
side-by-side: configure
	@MAKEFLAGS= cmake --build $(BUILD_DIR) -j $(JOBS) --target $(DEMO_TARGETS) fpc_timer -- --no-print-directory
	bench/side_by_side.sh --build "$(BUILD_DIR)" --units $(SIDE_BY_SIDE_UNITS)

# Runs the test binaries that hold fault tests (listed by tests/CMakeLists.txt),
# side by side, each in its own folder as ctest runs it and with its XML report
# in $(RELIABILITY_DIR), then writes docs/RELIABILITY.md from those reports and
# the logs of the last make fuzz. Fails when a fault test failed.
reliability-report: all
	@rm -rf $(RELIABILITY_DIR) && mkdir -p $(RELIABILITY_DIR)
	@results=$$(cd $(RELIABILITY_DIR) && pwd); \
	{ echo "date=$$(date '+%Y-%m-%d %H:%M %Z')"; echo "kernel=$$(uname -srm)"; echo "uid=$$(id -u)"; \
	} >"$$results/machine.txt"; \
	while read -r name binary dir; do \
	  echo "running $$name"; \
	  (cd "$$dir" && "$$binary" --gtest_output=xml:"$$results/$$name.xml" \
	    >"$$results/$$name.txt" 2>&1; echo $$? >"$$results/$$name.rc") & \
	done <$(BUILD_DIR)/reliability_tests.txt; wait
	scripts/reliability_report.py --tests $(BUILD_DIR)/reliability_tests.txt \
	  --results $(RELIABILITY_DIR) --fuzz $(FUZZ_DIR) --fuzz-targets "$(FUZZ_TARGETS)" \
	  --out docs/RELIABILITY.md

install: all
	cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# Builds everything, then the Debian package $(BUILD_DIR)/qxorvel-tools_VERSION_ARCH.deb.
package: all
	cmake --build $(BUILD_DIR) --target package

clean:
	rm -rf $(BUILD_DIR)

format:
	find src tests plugins bench -name '*.cc' -o -name '*.h' -o -name '*.c' | xargs clang-format -i
