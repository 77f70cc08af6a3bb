#!/bin/bash
# Builds the Debian package cep-atualiza_VERSION-REVISION_ARCH.deb: a build for /usr
# in a folder of its own (RelWithDebInfo, the build the tests run; cpack
# strips the programs), then cpack. Expects the packages of
# tools/install-deps.sh.
#
#   tools/make-package.sh [--release DIR] [--allow-sample] [OUT_DIR]
#
# OUT_DIR (default build-package/out) receives the package. --release DIR
# embeds the release files of DIR (TABCEP.txt, TABMUNI.txt, optionally
# TABCEPEXC.txt), checked first. A build without real release files carries
# a generated sample: such a package would overwrite real addresses with
# invented ones, so it is refused unless --allow-sample is given.
# PACKAGE_BUILD_DIR overrides the build folder (default build-package),
# PACKAGE_JOBS the number of parallel build jobs (default 2).
# Install the package with: apt install ./OUT_DIR/cep-atualiza_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PACKAGE_BUILD_DIR:-build-package}
RELEASE=""
ALLOW_SAMPLE=0
while [ $# -gt 0 ]; do
  case "$1" in
    --release) RELEASE=$(realpath "$2"); shift 2 ;;
    --allow-sample) ALLOW_SAMPLE=1; shift ;;
    -*) echo "make-package.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
OUT_DIR=$(realpath -m "${1:-$BUILD_DIR/out}")

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr -DCEP_BUILD_TESTS=OFF -DCEP_BUILD_BENCH=OFF \
  -DCEP_RELEASE_SOURCE="$RELEASE"
if grep -q '^CEP_SAMPLE_RELEASE:INTERNAL=ON$' "$BUILD_DIR/CMakeCache.txt" && [ "$ALLOW_SAMPLE" != 1 ]; then
  echo "make-package.sh: this build carries a generated SAMPLE release, not real data;" >&2
  echo "give the real release with --release DIR, or --allow-sample for a test package" >&2
  exit 1
fi
cmake --build "$BUILD_DIR" -j"${PACKAGE_JOBS:-2}"
mkdir -p "$OUT_DIR"
(cd "$BUILD_DIR" && cpack -G DEB -B "$OUT_DIR")
rm -rf "$OUT_DIR/_CPack_Packages"
ls "$OUT_DIR"/cep-atualiza_*.deb
