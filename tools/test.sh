#!/bin/bash
# Builds the project from this tree and runs every test: the formatting and
# the include direction first, then the core and the command line built
# without the window (no Qt) and their tests but the long ones, then a build
# with -Werror and the standard library's assertions and all its tests, then
# a build with AddressSanitizer and UndefinedBehaviorSanitizer and every test
# that does not apply the full release, then the Windows build (mingw-w64)
# and its tests under wine. Expects the packages of tools/install-deps.sh.
# BUILD_DIR overrides the build folder (the others go next to it,
# BUILD_DIR-core, BUILD_DIR-asan and BUILD_DIR-windows); CEP_SKIP_SANITIZERS=1
# leaves the sanitizer run out.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ASAN_DIR=${BUILD_DIR}-asan
CORE_DIR=${BUILD_DIR}-core
WINDOWS_DIR=${BUILD_DIR}-windows

echo "== format check"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "== include direction"
tools/check-includes.sh

echo "== core without the window (no Qt)"
cmake -S . -B "$CORE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCEP_WERROR=ON \
  -DCEP_ASSERTIONS=ON -DCEP_GUI=OFF -DCEP_BUILD_BENCH=OFF
cmake --build "$CORE_DIR" -j2
(cd "$CORE_DIR" && ctest --output-on-failure -j2 --timeout 900 -LE 'full|faults')

echo "== build"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCEP_WERROR=ON \
  -DCEP_ASSERTIONS=ON
cmake --build "$BUILD_DIR" -j2

echo "== tests"
(cd "$BUILD_DIR" && ctest --output-on-failure -j2 --timeout 900)

if [ "${CEP_SKIP_SANITIZERS:-0}" != 1 ]; then
  echo "== sanitizer build (address, undefined)"
  cmake -S . -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCEP_WERROR=ON \
    -DCEP_ASSERTIONS=ON -DCEP_SANITIZE=address,undefined -DCEP_BUILD_BENCH=OFF
  cmake --build "$ASAN_DIR" -j2

  echo "== sanitizer tests (all but the full-release runs)"
  (cd "$ASAN_DIR" && ctest --output-on-failure -j2 --timeout 900 -LE full)
fi

echo "== Windows build (mingw-w64) and its tests under wine"
WINDOWS_BUILD_DIR="$WINDOWS_DIR" HOST_BUILD_DIR="$BUILD_DIR" tools/build-windows.sh
(cd "$WINDOWS_DIR" && ctest --output-on-failure -j2 --timeout 900)
