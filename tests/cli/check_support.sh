# What the command's shell checks share: a scratch folder of their own, a
# count of failures, and `run`. Sourced after `velmora` is set.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run NAME EXPECTED_STATUS ARGS...: runs velmora, output in $work/out and
# $work/err, and checks the exit status.
run() {
  name=$1
  want=$2
  shift 2
  "$velmora" "$@" >"$work/out" 2>"$work/err"
  got=$?
  [ "$got" = "$want" ] || fail "$name: exit status $got, want $want; stderr: $(cat "$work/err")"
}

expect_err() {
  grep -q -- "$2" "$work/err" || fail "$1: stderr lacks '$2': $(cat "$work/err")"
}

expect_out() {
  grep -q -- "$2" "$work/out" || fail "$1: output lacks '$2': $(head -c 300 "$work/out")"
}

# write_mixed_jsonl FILE: 24 JSONL records of the four samples in turn, with
# a struct pair, ASCII-escaped and not, and a broken line where id 5 would be.
write_mixed_jsonl() {
  python3 -c '
import json, sys
samples, out = sys.argv[1], sys.argv[2]
with open(out, "w", encoding="utf-8") as f:
    for i in range(24):
        if i == 5:
            f.write("{\"id\":5,\"text\":\n")
            continue
        doc = ("news", "tea", "report", "transit")[i % 4]
        text = open("%s/utf8/%s.txt" % (samples, doc), encoding="utf-8").read()
        record = {"id": i, "text": text, "struct": [["公交", 3]]}
        f.write(json.dumps(record, ensure_ascii=i % 2 == 0) + "\n")
' "$samples" "$1"
}

# finish WHAT: the closing line and the exit status of a file of checks.
finish() {
  if [ $failures -gt 0 ]; then
    echo "$failures failures" >&2
    exit 1
  fi
  echo "all $1 checks passed"
}
