# make run: install what is missing, build, start the player.
# make test: the same set-up, then every test (integration tests included).
JOBS ?= $(shell nproc)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: deps build run test test-sanitizers bench fuzz clean

deps:
	@tools/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run: build
	./build/tarvolo

test: build
	ctest --preset default $(CTEST_FLAGS)

# AddressSanitizer + UndefinedBehaviorSanitizer over every test, ThreadSanitizer over the
# tests labelled "threads" (the engine and the code that shares it between threads).
test-sanitizers: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan $(CTEST_FLAGS)
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan $(CTEST_FLAGS)

bench: build
	tools/run-benchmarks.sh

clean:
	rm -rf build build-asan build-tsan build-fuzz
