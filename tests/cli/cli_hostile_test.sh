#!/bin/sh
# The velmora command on hostile records: every record gets its result or
# its own error line, also when memory runs out.
# Usage: cli_hostile_test.sh VELMORA_EXECUTABLE SAMPLES_DIR
set -u
velmora=$1
samples=$2
. "$(dirname "$0")/check_support.sh"

# JSONL: a raw NUL byte stays in its line; a byte-order mark before the first
# line, duplicate keys (the last counts) and \u0000 in the text.
{
  printf '\357\273\277{"id":1,"text":"\347\224\262\343\200\202"}\n'
  printf '{"id":2,"text":"a\000b"}\n'
  printf '{"id":3,"id":33,"text":"x","text":"\347\224\262"}\n'
  printf '{"id":4,"text":"a\\u0000b"}\n'
  printf '{"id":5,"text":"\347\224\262","struct":[["\360\237\230\200",1]]}'  # no final line break
} >"$work/hostile.jsonl"
run "hostile jsonl" 1 summarize --jsonl "$work/hostile.jsonl"
ids=$(sed 's/^{"id":\([0-9a-z]*\),.*/\1/' "$work/out" | tr '\n' ' ')
[ "$ids" = "1 null 33 4 5 " ] || fail "hostile jsonl: ids $ids"
grep -q "\"source\":\"$work/hostile.jsonl:2\",\"error\":\"invalid JSON" "$work/out" ||
  fail "hostile jsonl: NUL line not reported in its place: $(cat "$work/out")"
expect_err "hostile jsonl" 'hostile.jsonl:4: "text" holds a NUL character (\\u0000) at byte 1'
expect_err "hostile jsonl" 'hostile.jsonl:5: 1 characters of its structured data that GBK cannot hold'

# A byte-order mark on a later line (marked shards joined) is skipped too;
# --field names the text field; --jsonl on a folder reads its *.jsonl shards.
printf '\357\273\277{"id":1,"article":"\347\224\262\343\200\202"}\n' >"$work/shard.jsonl"
cat "$work/shard.jsonl" "$work/shard.jsonl" >"$work/joined.jsonl"
run "bom on a later line" 0 summarize --jsonl --field article "$work/joined.jsonl"
[ "$(grep -c '^{"id":1,"summary":' "$work/out")" = 2 ] || fail "bom on a later line: $(cat "$work/out")"
run "field missing" 1 summarize --jsonl "$work/shard.jsonl"
expect_out "field missing" '"error":"no \\"text\\" string"'
mkdir -p "$work/shards/more"
cp "$work/shard.jsonl" "$work/shards/a.jsonl"
cp "$work/joined.jsonl" "$work/shards/more/b.jsonl"
cp "$samples/utf8/tea.txt" "$work/shards/not-a-shard.txt"
run "jsonl folder" 0 summarize --jsonl --field article "$work/shards"
[ "$(grep -c '^{"id":1,"summary":' "$work/out")" = 3 ] || fail "jsonl folder: $(cat "$work/out")"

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
