# Inkora: `make run` builds and starts the editor, `make test` builds and runs every test.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
FILE ?=

# Qt's web engine refuses to start as root unless its sandbox is off; only then is it switched off.
ifeq ($(shell id -u),0)
  ROOT_ENV := QTWEBENGINE_DISABLE_SANDBOX=1
endif

.PHONY: all setup build ui host run run-browser test test-host test-ui test-e2e bench clean

all: build

setup:
	@./scripts/setup-system.sh
	@./scripts/setup-ui.sh

ui: setup
	cd ui && npm run --silent build

host: setup ui
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: host

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: starting under a virtual X server (xvfb-run)."; \
	  $(ROOT_ENV) xvfb-run -a -s "-screen 0 1400x900x24" ./$(BUILD_DIR)/inkora $(FILE); \
	else \
	  $(ROOT_ENV) ./$(BUILD_DIR)/inkora $(FILE); \
	fi

run-browser: ui
	cd ui && npx vite preview

test: build test-host test-ui test-e2e

test-host:
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-ui:
	cd ui && npx vitest run

test-e2e:
	cd ui && INKORA_EXE=$(CURDIR)/$(BUILD_DIR)/inkora node --test --test-concurrency=4 e2e/

bench: build
	cd ui && INKORA_EXE=$(CURDIR)/$(BUILD_DIR)/inkora node ../bench/bridge/run.mjs

clean:
	rm -rf $(BUILD_DIR) ui/dist
