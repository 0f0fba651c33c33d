#!/bin/sh
# The velmora command's worker processes killed between documents, and the
# report's view: --explain, offsets, highlighting.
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

# The report's view: --explain lists every scored sentence, the offsets of
# the picked ones hold the summary, and plain output can show them in place.
for doc in tea report news; do
  run "$doc plain" 0 summarize -n 3 "$samples/gbk/$doc.txt"
  tr -d '\n' <"$work/out" >"$work/joined"
  run "$doc explain" 0 summarize --json --explain -n 3 "$samples/gbk/$doc.txt"
  cp "$work/out" "$work/explain"
  python3 -c '
import json, sys
r = json.loads(open(sys.argv[1], encoding="utf-8").read())
text = open(sys.argv[2], encoding="utf-8").read()
pieces = "".join(text[a:b] for a, b in r["offsets"]).replace("\r", "").replace("\n", "")
assert pieces == r["summary"], (pieces, r["summary"])
assert r["path"] == ("conclusion" if r["conclusion"] else "sentences")
copied = [[s["start"], s["end"]] for s in r["sentences"] if s["copied"]]
assert r["conclusion"] or copied == r["offsets"], (copied, r["offsets"])
assert all(isinstance(s["score"], float) for s in r["sentences"])
assert r["conclusion"] or r["words"] and {"word", "count", "spread"} <= set(r["words"][0])
' "$work/explain" "$samples/utf8/$doc.txt" || fail "$doc: --explain disagrees with its summary"
  run "$doc highlight" 0 summarize --highlight -n 3 "$samples/gbk/$doc.txt"
  sed 's/\[\[//g; s/\]\]//g' "$work/out" | cmp -s - "$samples/utf8/$doc.txt" ||
    fail "$doc: --highlight without its marks is not the document"
  run "$doc sentence lines" 0 summarize --sentence-lines -n 3 "$samples/gbk/$doc.txt"
  tr -d '\n' <"$work/out" | cmp -s - "$work/joined" ||
    fail "$doc: --sentence-lines are not the summary"
done
run "explain needs json" 2 summarize --explain "$samples/utf8/tea.txt"
expect_err "explain needs json" "give --json or --jsonl"
run "highlight is plain" 2 summarize --highlight --json "$samples/utf8/tea.txt"
run "color" 0 summarize --color -n 2 "$samples/utf8/tea.txt"
grep -q "$(printf '\033')\[1;32m" "$work/out" || fail "--color: no colour"
run "report sentence lines" 0 summarize --sentence-lines -n 3 "$samples/utf8/report.txt"
[ "$(wc -l <"$work/out")" = 3 ] || fail "--sentence-lines: not 3 lines"

finish "worker and report"
