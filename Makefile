# Thin wrapper around CMake. `make demo` and `make check` are the two set-up
# commands of the README.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_TSAN ?= build-tsan
BUILD_FUZZ ?= build-fuzz
# make soak: random events per program, seconds per fuzz target.
SOAK_EVENTS ?= 100000
SOAK_FUZZ_SECONDS ?= 600
FUZZ_TARGETS := hardware_config_fuzz settings_fuzz paths_fuzz decoder_fuzz capture_formats_fuzz
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

# make install: PREFIX (default /usr/local) and DESTDIR as a Linux user expects.
PREFIX     ?= /usr/local

.PHONY: all deps build demo check test test-asan test-tsan soak bench install deb format clean

all: build

deps:
	scripts/install-deps

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	scripts/demo $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(BUILD_ASAN)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD_ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DLA_SANITIZE=ON -DLA_BENCH=OFF

test-asan: deps $(BUILD_ASAN)/build.ninja
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

$(BUILD_TSAN)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD_TSAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLA_TSAN=ON -DLA_BENCH=OFF

test-tsan: deps $(BUILD_TSAN)/build.ninja
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	cd $(BUILD_TSAN) && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan.supp" ctest --output-on-failure -j $(JOBS)

check: test test-asan test-tsan

# Before a release: each program's random-event run with SOAK_EVENTS events
# under ASan+UBSan and under TSan, then every fuzz target (clang, libFuzzer)
# for SOAK_FUZZ_SECONDS each, its finds kept in $(BUILD_FUZZ)/finds/.
soak: deps $(BUILD_ASAN)/build.ninja $(BUILD_TSAN)/build.ninja
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && LA_RANDOM_EVENTS=$(SOAK_EVENTS) ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp ctest --output-on-failure -R RandomEvents
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	cd $(BUILD_TSAN) && LA_RANDOM_EVENTS=$(SOAK_EVENTS) TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan.supp" ctest --output-on-failure -R RandomEvents
	CXX=clang++ CC=clang cmake -S . -B $(BUILD_FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLA_BENCH=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target $(FUZZ_TARGETS)
	mkdir -p $(BUILD_FUZZ)/finds
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD_FUZZ)/corpus/$$t && \
	  $(BUILD_FUZZ)/fuzz/$$t -max_total_time=$(SOAK_FUZZ_SECONDS) -artifact_prefix=$(BUILD_FUZZ)/finds/ \
	    $(BUILD_FUZZ)/corpus/$$t fuzz/corpus/$$t || exit 1; \
	done

bench: build
	scripts/bench $(BUILD)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package in $(BUILD)/packages/, its dependencies found by dpkg-shlibdeps.
deb: build
	cd $(BUILD) && cpack -G DEB

format:
	find platform kit core acquire view decode shell ronsel tools tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ)
