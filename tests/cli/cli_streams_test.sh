#!/bin/sh
# The velmora command's output streams: one that cannot be written is an
# error, a reader that goes away ends the run quietly.
# Usage: cli_streams_test.sh VELMORA_EXECUTABLE SAMPLES_DIR
set -u
velmora=$1
samples=$2
. "$(dirname "$0")/check_support.sh"

write_mixed_jsonl "$work/in.jsonl"

# Output that cannot be written (a full disk, a closed stream) is an error,
# whatever the command.
for args in "segment $samples/utf8/tea.txt" "summarize $samples/utf8/tea.txt" \
  "summarize --json $samples/utf8/tea.txt" "summarize --jsonl --jobs 2 $work/in.jsonl" \
  "--version" "summarize --help"; do
  # shellcheck disable=SC2086
  "$velmora" $args >/dev/full 2>"$work/err"
  status=$?
  [ $status = 1 ] || fail "$args >/dev/full: exit status $status, want 1"
  expect_err "$args >/dev/full" "cannot write the output"
  # shellcheck disable=SC2086
  "$velmora" $args >&- 2>"$work/err"
  status=$?
  [ $status = 1 ] || fail "$args >&-: exit status $status, want 1"
  expect_err "$args >&-" "cannot write the output"
done

# A reader that goes away (| head) ends every run quietly, with the status
# the documents written so far earned, with one job or many.
mkdir "$work/many"
python3 -c '
import json, shutil, sys
text = open(sys.argv[1], encoding="utf-8").read()
for i in range(3000):
    print(json.dumps({"id": i, "text": text}))
for i in range(1, 301):
    shutil.copyfile(sys.argv[1], "%s/%d.txt" % (sys.argv[2], i))
' "$samples/utf8/news.txt" "$work/many" >"$work/many.jsonl"
for args in "summarize --jsonl $work/many.jsonl" "summarize --jsonl -j 3 $work/many.jsonl" \
  "summarize -j 2 $work/many" "segment $work/many.jsonl"; do
  # shellcheck disable=SC2086
  { "$velmora" $args 2>"$work/err"; echo $? >"$work/status"; } | head -c 100 >/dev/null
  [ "$(cat "$work/status")" = 0 ] || fail "$args | head: exit status $(cat "$work/status"), want 0"
  [ -s "$work/err" ] && fail "$args | head: stderr: $(head -c 300 "$work/err")"
done
# One document that fails before the reader goes: status 1 still.
{ printf '{"id":0}\n'; cat "$work/many.jsonl"; } >"$work/bad-first.jsonl"
for jobs in 1 3; do
  { "$velmora" summarize --jsonl -j $jobs "$work/bad-first.jsonl" 2>/dev/null
    echo $? >"$work/status"; } | head -c 100 >/dev/null
  [ "$(cat "$work/status")" = 1 ] || fail "bad first line -j $jobs | head: status $(cat "$work/status")"
done

finish "output stream"
