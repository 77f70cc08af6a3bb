#!/bin/bash
# The program's run against the floor of the same work over three links to a
# private Firebird server on this machine, through the link emulator
# (bench/linkemu.cpp): loopback (no delay, no limit), an office LAN (1 ms
# round trip, 100 Mbit/s) and a WAN (30 ms, 20 Mbit/s). For each: the floor's
# and the program's time, their ratio, the program's peak memory, and the
# round trips and bytes each way that crossed the link.
#
#   bench/bench-network.sh [RECORDS [PROFILES...]]
#
# Each profile runs with the wire uncompressed and compressed
# (CEP_WIRE_COMPRESSION=0 and 1; the links are on 127.0.0.1, where the
# program would not ask by itself); WIRE="1" or WIRE="0" runs one of them.
# RECORDS (default 200000) is the size of a generated release (cep_gen_release);
# "full" applies the release carried inside the program. PROFILES default to
# "loopback office wan". Expects the packages of tools/install-deps.sh;
# BUILD_DIR overrides the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
RECORDS=${1:-200000}
shift || true
PROFILES=("$@")
[ ${#PROFILES[@]} -gt 0 ] || PROFILES=(loopback office wan)

cmake --build "$BUILD_DIR" --target bench_release linkemu cep_gen_release >/dev/null
WORK=$(mktemp -d /tmp/bench-network.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
release=()
if [ "$RECORDS" != full ]; then
  mkdir "$WORK/release"
  "$BUILD_DIR/tools/cep_gen_release" --out "$WORK/release" --records "$RECORDS" --seed 5 \
    >/dev/null
  release=(--release "$WORK/release")
fi
for profile in "${PROFILES[@]}"; do
  case $profile in
    loopback) link=0:0 ;;
    office) link=1:100 ;;
    wan) link=30:20 ;;
    *) echo "unknown profile: $profile" >&2; exit 64 ;;
  esac
  for wire in ${WIRE:-0 1}; do
    label=plain
    [ "$wire" = 1 ] && label=compressed
    echo "== $profile ($link: round trip ms : Mbit/s), $RECORDS records, $label"
    CEP_WIRE_COMPRESSION=$wire "$BUILD_DIR/bench/bench_release" --link "$link" --once \
      --rounds 1 "${release[@]}" --dir "$WORK/$profile-$label" 2>/dev/null
  done
done
