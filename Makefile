# make run  — install what is missing, build, start Mireth on the demo dictionary
# make test — install what is missing, build, run every test (plain and sanitized: ASan/UBSan
#             over the core, TSan over the search thread and the window's logic)
# make test-full — the same with the ASan/UBSan tree built with the window (not in CI: past 30 min on two cores)
# make deb — build the Debian package in $(BUILD)/ and check it (desktop entry, AppStream, lintian)
# make layers — check that no include or link steps up the layers of docs/architecture.md
# make format — rewrite every source file to .clang-format; make format-check lists those that differ
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN ?= build-asan
ASAN_QT ?= build-asan-qt
TSAN ?= build-tsan
FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 15
# A compiler cache, where one is installed, makes rebuilds of fresh trees quick.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: run test test-full layers setup configure build build-asan build-asan-qt build-tsan \
	test-asan test-asan-qt test-tsan fuzz bench \
	clean format format-check deb

setup:
	bash scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the programs and the demo data: the window appears without waiting
# for the tests to build.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target runnable
	bash scripts/run.sh $(BUILD)/bin

# Sanitized trees: Qt and the system libraries under it are not
# instrumented; scripts/lsan.supp and scripts/tsan.supp name only their
# internals, never our code.
SUPP := $(CURDIR)/scripts
ASAN_ENV := QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
	LSAN_OPTIONS=suppressions=$(SUPP)/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
TSAN_ENV := TSAN_OPTIONS=suppressions=$(SUPP)/tsan.supp:halt_on_error=1:second_deadlock_stack=1
# The tests that run the search thread against the window's logic.
TSAN_TESTS := src/lookup/lookup_test src/app/app_test

# The core with AddressSanitizer and UBSan.
build-asan: setup
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRETH_SANITIZE=ON -DMIRETH_WITH_QT=OFF -DMIRETH_BENCH=OFF $(LAUNCHER)
	cmake --build $(ASAN) -j $(JOBS)

# Everything, the window included (the canvas, its glyph cache and blend,
# the widgets and dialogs, off screen), with AddressSanitizer and UBSan.
build-asan-qt: setup
	cmake -S . -B $(ASAN_QT) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRETH_SANITIZE=ON -DMIRETH_WITH_QT=ON -DMIRETH_BENCH=OFF $(LAUNCHER)
	cmake --build $(ASAN_QT) -j $(JOBS)

build-tsan: setup
	cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRETH_TSAN=ON -DMIRETH_WITH_QT=OFF -DMIRETH_BENCH=OFF $(LAUNCHER)
	cmake --build $(TSAN) -j $(JOBS) --target $(notdir $(TSAN_TESTS))

test-asan: build-asan
	cd $(ASAN) && $(ASAN_ENV) ctest --output-on-failure -j $(JOBS)

# A process per test, as ctest runs them: LeakSanitizer's check at the exit
# of one process that ran every window test, with Qt's threads about,
# crashes (its tracer takes a SIGSEGV).
test-asan-qt: build-asan-qt
	cd $(ASAN_QT) && $(ASAN_ENV) ctest --output-on-failure -j $(JOBS)

test-tsan: build-tsan
	for t in $(TSAN_TESTS); do $(TSAN_ENV) $(TSAN)/$$t || exit 1; done

fuzz: setup
	CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRETH_FUZZ=ON -DMIRETH_WITH_QT=OFF -DMIRETH_BENCH=OFF $(LAUNCHER)
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_all
	bash scripts/fuzz.sh $(FUZZ) $(FUZZ_SECONDS)

# Before anything is built: a step up the layers fails at once.
layers:
	python3 scripts/check_layers.py

test: layers build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-tsan
	$(MAKE) --no-print-directory fuzz

# With the window in the sanitized tree, the run is past 30 minutes on two
# cores (its build and its tests, one process each, take most of it), so
# only test-full has it; its tree also runs every core test, so the core's
# own sanitized tree is left out here.
test-full: layers build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-asan-qt
	$(MAKE) --no-print-directory test-tsan
	$(MAKE) --no-print-directory fuzz

deb: build
	bash scripts/setup.sh --deb
	cd $(BUILD) && cpack -G DEB
	bash scripts/check_deb.sh $(BUILD)

bench: build
	for b in $(BUILD)/bench/*_bench; do QT_QPA_PLATFORM=offscreen $$b; done

format: setup
	bash scripts/format.sh

format-check: setup
	bash scripts/format.sh --check

clean:
	rm -rf $(BUILD) $(ASAN) $(ASAN_QT) $(TSAN) $(FUZZ)
