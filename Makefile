# make build | make test | make run | make package — each installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build test run package clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

package: build
	@cmake --build $(BUILD) --target package

run: build
	@scripts/run-demo.sh $(BUILD)

clean:
	rm -rf $(BUILD)
