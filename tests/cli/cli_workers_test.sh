#!/bin/sh
# The velmora command's worker processes killed between documents (signals
# and pipes need a POSIX shell).
# Usage: cli_workers_test.sh VELMORA_EXECUTABLE SAMPLES_DIR
set -u
velmora=$1
samples=$2
. "$(dirname "$0")/check_support.sh"

# Workers killed between documents: the batch is fed one line at a time
# through a pipe, and after every third answer (when no worker holds a
# document) one worker is killed. The next documents go to the others or to
# a worker started in its place; none is lost and none reports an error.
# Workers that die in the middle of a document are the pool tests' to drive
# step by step.
python3 -c '
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
for i in range(30):
    print(json.dumps({"id": i, "text": text}))
' "$samples/utf8/report.txt" >"$work/kill.jsonl"
mkfifo "$work/kill-in" "$work/kill-out"
"$velmora" summarize --jsonl --jobs 4 --no-progress <"$work/kill-in" >"$work/kill-out" \
  2>"$work/err" &
batch=$!
exec 3>"$work/kill-in" 4<"$work/kill-out"
: >"$work/out"
kills=0
n=0
while IFS= read -r line; do
  printf '%s\n' "$line" >&3
  IFS= read -r answer <&4 || break
  printf '%s\n' "$answer" >>"$work/out"
  n=$((n + 1))
  if [ $((n % 3)) = 0 ]; then
    victim=$(awk -v parent=$batch '$4 == parent { print $1; exit }' /proc/[0-9]*/stat 2>/dev/null)
    [ -n "$victim" ] && kill -9 "$victim" && kills=$((kills + 1))
  fi
done <"$work/kill.jsonl"
exec 3>&-
cat <&4 >>"$work/out"
exec 4<&-
wait $batch
status=$?
[ $status = 0 ] || fail "killed workers: exit status $status, want 0"
# Whether a kill lands depends on whether a replacement worker exists yet
# when the loop looks, so only the first is certain: the workers that gave
# the first three answers are still waiting for more.
[ $kills -ge 1 ] || fail "killed workers: no worker was killed"
python3 -c '
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert [r["id"] for r in records] == list(range(30)), [r["id"] for r in records]
assert all("error" not in r and r["summary"] for r in records), records
' "$work/out" || fail "killed workers: not every document answered once, in order, without error"
# A worker killed before it took any document counts as one that cannot
# start, and the pool may go on with fewer: that notice is all stderr holds.
# (A slot is given up after three such ends in a row, so ten kills at most leave at
# least one of the four.)
grep -v 'keep ending before they start on a document; going on with [0-9]* of 4 workers$' \
  "$work/err" >"$work/err-other"
[ -s "$work/err-other" ] && fail "killed workers: stderr: $(head -c 300 "$work/err-other")"

finish "killed workers"
