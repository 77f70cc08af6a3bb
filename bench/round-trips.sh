#!/bin/bash
# The round trips of a whole run over TCP, stage by stage: the command line
# applies a generated release to a sample database on a private server,
# under strace, and every request it sends on its connection after the last
# answer (one round trip) is put down to the stage whose function is on the
# stack at that moment.
#
#   bench/round-trips.sh [RECORDS]
#
# RECORDS (default 20000) is the size of the generated release. Only the
# run's own connection is counted, not the merge's monitor or the watch,
# which have connections of their own and never hold the run up. Expects
# the packages of tools/install-deps.sh (strace among them); BUILD_DIR
# overrides the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
RECORDS=${1:-20000}

cmake --build "$BUILD_DIR" --target cep-atualiza cep_gen_release >/dev/null
WORK=$(mktemp -d /tmp/round-trips.XXXXXX)
trap 'tools/fbserver.sh stop "$WORK/server" >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT
tools/fbserver.sh start "$WORK/server" >/dev/null
port=$(cat "$WORK/server/port")
database="127.0.0.1/$port:$WORK/server/db/round-trips.fdb"
tools/make-sample-db.sh --force "$database" >/dev/null
mkdir "$WORK/release" "$WORK/work"
"$BUILD_DIR/tools/cep_gen_release" --out "$WORK/release" --records "$RECORDS" --seed 5 >/dev/null
strace -f -k -e trace=sendto,recvfrom -o "$WORK/trace" \
  "$BUILD_DIR/cli/cep-atualiza" --work-dir "$WORK/work" --release-dir "$WORK/release" --yes \
  "$database" >/dev/null 2>"$WORK/stderr" || { cat "$WORK/stderr" >&2; exit 1; }

python3 - "$WORK/trace" "$RECORDS" <<'EOF'
import collections, re, sys

# Innermost first: the first of these names on a request's stack is its stage.
STAGES = ["ConnectDatabase", "FindDestination", "CompareRelease", "PrepareStaging",
          "ClaimDatabase", "InactiveIndexes", "CheckDestination", "CompareMunicipalities",
          "KeepLastOfDuplicates", "LoadStaging", "StartApply", "ApplyMunicipalities",
          "SwitchIndexes", "MergeStaging", "RemoveWithdrawn", "StampRelease",
          "RefreshIndexStatistics", "CleanUp", "TSession::Close"]
events, call = [], None
for line in open(sys.argv[1], errors="replace"):
    if re.match(r"^\d+ ", line):
        call = [line, []]
        events.append(call)
    elif line.lstrip().startswith(">") and call:
        call[1].append(line)
turns, fd, waiting = collections.Counter(), None, False
for head, stack in events:
    m = re.match(r"^\d+ +(sendto|recvfrom)\((\d+),", head)
    if not m or "AF_NETLINK" in head:
        continue
    fd = fd or m.group(2)  # the run's connection is the first one made
    if m.group(2) != fd:
        continue
    if m.group(1) == "recvfrom":
        waiting = False
        continue
    if not waiting:
        stage = next((s for frame in stack for s in STAGES if s in frame), "(other)")
        turns[stage] += 1
    waiting = True
print(f"round trips of a run over TCP, {int(sys.argv[2]):,} records, its own connection")
for stage in STAGES + ["(other)"]:
    if turns[stage]:
        print(f"  {stage:<24} {turns[stage]:6d}")
print(f"  {'total':<24} {sum(turns.values()):6d}")
EOF
