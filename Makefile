# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
BUILD ?= build
PACKAGE_BUILD ?= build-package
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench package clean

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)/corvantel-desktop $(ARGS)

test: build
	@cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 300

bench: build
	@bash scripts/bench.sh $(BUILD)

# A release build of its own, marked as installed from a .deb (self-update installs the next .deb).
package: deps
	@cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANTEL_PACKAGE_KIND=deb \
		-DCORVANTEL_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target package
	@ls $(PACKAGE_BUILD)/corvantel-desktop_*.deb

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
