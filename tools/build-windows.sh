#!/bin/bash
# Cross-builds the Windows side with mingw-w64 into build-windows (or
# WINDOWS_BUILD_DIR): the core and its tests, which ctest then runs under
# wine (tools/wine-run.sh):
#
#   tools/build-windows.sh && ctest --test-dir build-windows
#
# The release tools run here: they come from the native build HOST_BUILD_DIR
# (default build), configured first when it is not. Needs the packages of
# tools/install-deps.sh (g++-mingw-w64-x86-64-posix, wine, wine64). JOBS
# sets the build's parallel jobs (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${WINDOWS_BUILD_DIR:-build-windows}
HOST=${HOST_BUILD_DIR:-build}
if [ ! -f "$HOST/CMakeCache.txt" ]; then
  cmake -S . -B "$HOST" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCEP_GUI=OFF >/dev/null
fi
cmake --build "$HOST" --target cep_gen_release cep_check_release
cmake -S . -B "$DIR" -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCEP_WERROR=ON -DCEP_HOST_TOOLS="$PWD/$HOST/tools" \
  >/dev/null
cmake --build "$DIR" -j"${JOBS:-2}"
tools/wine-run.sh --init  # the first start makes wine's prefix: not in a test's time
