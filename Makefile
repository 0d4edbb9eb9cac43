# Entry points for a fresh Debian 12 machine: `make run`, `make test`, `make bench`, `make sanitize`.
BUILD ?= build
CHECK_BUILD ?= build-check
TSAN_BUILD ?= build-tsan
PACKAGE_BUILD ?= build-package
JOBS ?= $(shell nproc)
# libFuzzer comes with clang. Debian 12's clang 14 and 16 cannot compile std::expected from its
# libstdc++; clang 19 can.
CHECK_CXX ?= clang++-19
FUZZ_SECONDS ?= 60

# Findings end the test that made them; suppressions name only system libraries (see their files).
SUPPRESSIONS := $(CURDIR)/tests/sanitizers
SYMBOLIZER := ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
ASAN_ENV := $(SYMBOLIZER) ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	LSAN_OPTIONS=suppressions=$(SUPPRESSIONS)/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# GTK, GLib and WebKit keep caches for the life of the process on purpose.
WINDOW_ASAN_ENV := $(SYMBOLIZER) ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	UBSAN_OPTIONS=suppressions=$(SUPPRESSIONS)/ubsan.supp:print_stacktrace=1:halt_on_error=1
TSAN_ENV := TSAN_OPTIONS=suppressions=$(SUPPRESSIONS)/tsan.supp:second_deadlock_stack=1:halt_on_error=1
# The real-window tests of the IPC bridge, the hosts, the program's start and second starts, the
# app page's drawing, the browser panel with its child webviews and media rail, opened links, drops
# and downloads, quick ask, the update dialogs and the relaunch, and the leak test.
WINDOW_SUITE_NAMES := IpcBridgeTest HostWindow HostsWithFakeService ProgramTest ProgramSetup Startup SecondStart \
	SecondStartProgram SecondStartBurstSlowTest \
	LeakUnderLoadSlowTest AppPageDrawingTest BrowserPanelProgramTest ChildWebviewsTest OpenedLinksTest OpenedLinkMessages \
	DropTest DropProgram DownloadsTest \
	QuickAskFlows QuickAskProgram UpdateDialogs MediaRailTest MediaRailClassicBarsTest Relaunch
# ccache, in a cache of the checkout's own: the package tree compiles the library with the gcc
# tree's flags and, but for the few files that read the build settings, the same files, so a
# package built after the tests (as the package test does) takes the tests' objects instead of
# compiling them a third time. Paths are hashed relative to the checkout, and every tree sits
# directly in it, so one file has one command line in every tree.
CCACHE_ENV := CCACHE_DIR=$(CURDIR)/build-ccache CCACHE_BASEDIR=$(CURDIR) CCACHE_NOHASHDIR=true
CCACHE_LAUNCHER := -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
space := $(subst ,, )
WINDOW_SUITES := ^($(subst $(space),|,$(strip $(WINDOW_SUITE_NAMES))))\.

.PHONY: deps build run test check sanitize bench package clean

deps:
	@bash scripts/install-deps.sh

# Line tables only (-g1): backtraces and profiles keep their files and lines, and the compiles
# take about a quarter less time than with full debug information. The test suites' files are
# compiled several to a compile (CORVANTEL_UNITY_TESTS); the check tree compiles them one by one.
build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DCORVANTEL_UNITY_TESTS=ON $(CCACHE_LAUNCHER) >/dev/null
	@$(CCACHE_ENV) cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)/corvantel-desktop $(ARGS)

# The whole suite, then `check`.
test: build
	@cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 300
	@$(MAKE) --no-print-directory check

# One clang tree with AddressSanitizer and UndefinedBehaviorSanitizer: the unit tests, then every
# fuzz target for FUZZ_SECONDS in all.
check: deps
	@CXX=$(CHECK_CXX) cmake -S . -B $(CHECK_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
		-DCORVANTEL_SANITIZE=address,undefined -DCORVANTEL_FUZZ=ON >/dev/null
	@cmake --build $(CHECK_BUILD) -j $(JOBS) --target unit_tests fuzz_targets
	@cd $(CHECK_BUILD) && $(ASAN_ENV) ctest -j $(JOBS) -L unit --output-on-failure --timeout 300
	@bash scripts/fuzz.sh $(CHECK_BUILD) $(FUZZ_SECONDS) $(JOBS)

# Before an issue is resolved: the unit tests under ThreadSanitizer, and the real-window tests of
# WINDOW_SUITES under AddressSanitizer (in the `check` tree).
sanitize: check
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTEL_SANITIZE=thread >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target unit_tests
	@cd $(TSAN_BUILD) && $(TSAN_ENV) ctest -j $(JOBS) -L unit --output-on-failure --timeout 600
	@cmake --build $(CHECK_BUILD) -j $(JOBS)
	@cd $(CHECK_BUILD) && $(WINDOW_ASAN_ENV) ctest -j $(JOBS) -R '$(WINDOW_SUITES)' --output-on-failure --timeout 600

bench: build
	@bash scripts/bench.sh $(BUILD)

# A release build of its own, marked as installed from a .deb (self-update installs the next .deb).
# -O2, as Debian builds its packages: the level the tests and benchmarks run in the gcc tree, and
# the one at which gcc 12 compiles this code without warnings (at -O3 it warns falsely about
# std::string copies that cannot overlap). With the gcc tree's line tables too, which change no
# code and are stripped from the package, so the two trees can share objects (CCACHE_ENV above).
# CORVANTEL_UPDATER_PUBKEY (a make variable, or from the environment) is the base64 form of the
# minisign public-key file that signs the releases; without it the package never looks for
# updates. CORVANTEL_UPDATE_FEED_BASE, when set, points it at another release server (a test's
# loopback server); unset, the build's default stands. Both are given on every run, so the tree
# never keeps a value from an earlier one. The key reaches cmake through the environment, byte for
# byte whatever it holds (a line break, a quote, "$$" or "$(…)"), so cmake's check of its form sees
# what was given: make would expand the variable itself wherever it is used or exported, running
# a "$(shell …)" inside it, so the recipes see only an unexpanded copy ($(value …), exported as a
# simple variable, which make passes on as it is).
CORVANTEL_UPDATER_PUBKEY ?=
unexport CORVANTEL_UPDATER_PUBKEY
export CORVANTEL_UPDATER_PUBKEY_AS_GIVEN := $(value CORVANTEL_UPDATER_PUBKEY)
CORVANTEL_UPDATE_FEED_BASE ?=
package: deps
	@cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -g1 -DNDEBUG" \
		-DCORVANTEL_PACKAGE_KIND=deb \
		-DCORVANTEL_BUILD_TESTS=OFF "-DCORVANTEL_UPDATER_PUBKEY=$$CORVANTEL_UPDATER_PUBKEY_AS_GIVEN" \
		$(if $(CORVANTEL_UPDATE_FEED_BASE),"-DCORVANTEL_UPDATE_FEED_BASE=$(CORVANTEL_UPDATE_FEED_BASE)",-UCORVANTEL_UPDATE_FEED_BASE) \
		$(CCACHE_LAUNCHER) >/dev/null
	@$(CCACHE_ENV) cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target package
	@ls $(PACKAGE_BUILD)/corvantel-desktop_*.deb

clean:
	rm -rf $(BUILD) $(BUILD)-package-test $(CHECK_BUILD) $(TSAN_BUILD) $(PACKAGE_BUILD) build-ccache
