#!/bin/sh
# The velmora command where a POSIX shell is needed: a folder that cannot be
# listed, standard input closed, memory running out. The other hostile
# records are cases of the command's table in cli_test.cc.
# Usage: cli_hostile_test.sh VELMORA_EXECUTABLE SAMPLES_DIR
set -u
velmora=$1
samples=$2
. "$(dirname "$0")/check_support.sh"

# A folder that cannot be listed is reported in its place, never skipped
# (not checkable where permissions do not bind, as for root).
mkdir -p "$work/locked/closed"
cp "$samples/utf8/tea.txt" "$work/locked/a.txt"
cp "$samples/utf8/tea.txt" "$work/locked/closed/b.txt"
chmod 000 "$work/locked/closed"
if ! ls "$work/locked/closed" >/dev/null 2>&1; then
  run "unreadable subfolder" 1 summarize "$work/locked"
  expect_err "unreadable subfolder" "closed: cannot list the directory"
  expect_out "unreadable subfolder" "==> $work/locked/a.txt <=="
fi
chmod 755 "$work/locked/closed"

# Standard input closed at start is an error, not an empty document.
for args in summarize "summarize --jsonl" segment; do
  # shellcheck disable=SC2086
  "$velmora" $args <&- >"$work/out" 2>"$work/err"
  status=$?
  [ $status = 1 ] || fail "$args <&-: exit status $status, want 1"
  expect_err "$args <&-" "it is closed"
done

# Out of memory costs one document, never the batch, and is never silent: a
# 40 MB document among eleven small ones under a 200 MB address-space limit
# (where one can be set: not under AddressSanitizer).
if (ulimit -v 200000 && "$velmora" --version) >/dev/null 2>&1; then
  python3 -c '
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
big = text * (40 * 1024 * 1024 // len(text.encode("utf-8")))
for i in range(12):
    print(json.dumps({"id": i, "text": big if i == 5 else text}, ensure_ascii=False))
open(sys.argv[2], "w", encoding="utf-8").write(big)
' "$samples/utf8/tea.txt" "$work/big.txt" >"$work/big.jsonl"
  for args in "summarize --jsonl $work/big.jsonl" \
    "summarize --json $samples/utf8/tea.txt $work/big.txt $samples/utf8/news.txt"; do
    # shellcheck disable=SC2086
    (ulimit -v 200000 && exec "$velmora" $args) >"$work/out" 2>"$work/err"
    status=$?
    [ $status = 1 ] || fail "$args out of memory: exit status $status, want 1"
    expect_err "$args out of memory" "memory ran out"
    grep -q '"error":"memory ran out' "$work/out" || fail "$args out of memory: no error line"
    lines=$(grep -c '"summary"' "$work/out")
    want=$(case $args in *--jsonl*) echo 11 ;; *) echo 2 ;; esac)
    [ "$lines" = "$want" ] || fail "$args out of memory: $lines summaries, want $want"
  done
  rm -f "$work/big.txt" "$work/big.jsonl"
fi

finish "hostile input"
