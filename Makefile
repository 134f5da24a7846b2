# Inkora: `make run` builds and starts the editor, `make test` builds and runs every test.

BUILD_DIR ?= build
# The host again, built with AddressSanitizer and UndefinedBehaviorSanitizer, for `make test-sanitize`.
SANITIZE_DIR ?= build-sanitize
SANITIZE_REPORTS = $(CURDIR)/$(SANITIZE_DIR)/reports
# Leaks are not checked: the web engine keeps what it allocated until the process ends. Nor are
# new/delete size mismatches: Qt WebEngine 6.4 deletes one of its own objects through the wrong type
# when a page goes (~WebContentsAdapter), and this runtime cannot suppress that report by frame.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:halt_on_error=1:log_path=$(SANITIZE_REPORTS)/asan \
  UBSAN_OPTIONS=print_stacktrace=1:log_path=$(SANITIZE_REPORTS)/ubsan
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
FILE ?=

# Qt's web engine refuses to start as root unless its sandbox is off; only then is it switched off.
ifeq ($(shell id -u),0)
  ROOT_ENV := QTWEBENGINE_DISABLE_SANDBOX=1
endif

.PHONY: all setup build ui host sanitize run run-browser test test-host test-ui test-e2e test-sanitize bench clean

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

sanitize: setup ui
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DINKORA_SANITIZE=ON -DINKORA_BUILD_BENCH=OFF >/dev/null
	cmake --build $(SANITIZE_DIR) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: starting under a virtual X server (xvfb-run)."; \
	  $(ROOT_ENV) xvfb-run -a -s "-screen 0 1400x900x24" ./$(BUILD_DIR)/inkora $(FILE); \
	else \
	  $(ROOT_ENV) ./$(BUILD_DIR)/inkora $(FILE); \
	fi

run-browser: ui
	cd ui && npx vite preview

test: build test-host test-ui test-e2e test-sanitize

test-host:
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-ui:
	cd ui && npx vitest run

test-e2e:
	cd ui && INKORA_EXE=$(CURDIR)/$(BUILD_DIR)/inkora node e2e/suite.mjs e2e/

# The host's tests and the real-host end-to-end suite once more, under the sanitizers; any report fails.
test-sanitize: sanitize
	rm -rf $(SANITIZE_REPORTS) && mkdir -p $(SANITIZE_REPORTS)
	cd $(SANITIZE_DIR) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)
	cd ui && $(SANITIZE_ENV) INKORA_EXE=$(CURDIR)/$(SANITIZE_DIR)/inkora node e2e/suite.mjs e2e/*.host.test.mjs e2e/contract.test.mjs
	@./scripts/sanitizer-reports.sh $(SANITIZE_REPORTS)

bench: build
	cd ui && INKORA_EXE=$(CURDIR)/$(BUILD_DIR)/inkora node ../bench/bridge/run.mjs

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) ui/dist
