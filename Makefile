# make run  — install what is missing, build, start Mireth on the demo dictionary
# make test — install what is missing, build, run every test (plain and sanitized)
# make deb — build the Debian package in $(BUILD)/ and check it (desktop entry, AppStream, lintian)
# make layers — check that no include or link steps up the layers of docs/architecture.md
# make format — rewrite every source file to .clang-format; make format-check lists those that differ
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN ?= build-asan
FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 15
# A compiler cache, where one is installed, makes rebuilds of fresh trees quick.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: run test layers setup configure build build-asan fuzz bench clean format format-check deb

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

build-asan: setup
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRETH_SANITIZE=ON -DMIRETH_WITH_QT=OFF -DMIRETH_BENCH=OFF $(LAUNCHER)
	cmake --build $(ASAN) -j $(JOBS)

fuzz: setup
	CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRETH_FUZZ=ON -DMIRETH_WITH_QT=OFF -DMIRETH_BENCH=OFF $(LAUNCHER)
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_all
	bash scripts/fuzz.sh $(FUZZ) $(FUZZ_SECONDS)

# Before anything is built: a step up the layers fails at once.
layers:
	python3 scripts/check_layers.py

test: layers build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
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
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
