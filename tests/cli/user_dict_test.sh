#!/bin/sh
# The segmenter's options on the velmora command: --user-dict and --hmm.
# Usage: user_dict_test.sh VELMORA_EXECUTABLE SAMPLES_DIR
set -u
velmora=$1
samples=$2
. "$(dirname "$0")/check_support.sh"

# A word no dictionary has (UTF-8, as jieba users write it), a bad line, and
# a word that is fine; line numbers count the blank line.
printf '鑫淼垚 5 nz\n\nabc 3\n茶叶 1.5\n' >"$work/user.dict"
printf '鑫淼垚科技\n' >"$work/text"

run "no user dict" 0 segment "$work/text"
[ "$(cat "$work/out")" = "鑫 淼 垚 科技" ] || fail "no user dict: cut as '$(cat "$work/out")'"
run "user dict" 0 segment --user-dict "$work/user.dict" "$work/text"
[ "$(cat "$work/out")" = "鑫淼垚 科技" ] || fail "user dict: cut as '$(cat "$work/out")'"
grep -q "^velmora: warning: $work/user.dict:3: line skipped: .*not Chinese" "$work/err" ||
  fail "user dict: line 3 not named: $(cat "$work/err")"
grep -q "^velmora: warning: $work/user.dict:4: line skipped: .*not a whole number" "$work/err" ||
  fail "user dict: line 4 not named: $(cat "$work/err")"
[ "$(grep -c 'line skipped' "$work/err")" = 2 ] || fail "user dict: $(cat "$work/err")"

# A file that cannot be used stops the command before any input is read.
for command in segment summarize; do
  run "$command missing user dict" 3 "$command" --user-dict "$work/absent.dict" "$work/text"
  grep -q "cannot use user dictionary $work/absent.dict: not found" "$work/err" ||
    fail "$command missing user dict: $(cat "$work/err")"
done

# The HMM joins what no word covers, and only when asked.
printf '他来到了网易杭研大厦\n' >"$work/hmm"
run "no hmm" 0 segment --hmm --no-hmm "$work/hmm"
grep -q "杭 研" "$work/out" || fail "no hmm: $(cat "$work/out")"
run "hmm" 0 segment --hmm "$work/hmm"
grep -q "杭研" "$work/out" || fail "hmm: $(cat "$work/out")"

# Workers get the words and the switch; the parent alone names the bad lines.
for doc in news tea report transit; do
  sed 's/茶/鑫淼垚/g' "$samples/utf8/$doc.txt" >"$work/$doc.txt"
done
set -- "$work/news.txt" "$work/tea.txt" "$work/report.txt" "$work/transit.txt"
run "one job" 0 summarize --json --hmm --user-dict "$work/user.dict" "$@"
mv "$work/out" "$work/one"
[ "$(grep -c 'line skipped' "$work/err")" = 2 ] || fail "one job: $(cat "$work/err")"
run "jobs" 0 summarize --json -j 3 --hmm --user-dict "$work/user.dict" "$@"
cmp -s "$work/out" "$work/one" || fail "jobs: another output than one job's"
[ "$(grep -c 'line skipped' "$work/err")" = 2 ] || fail "jobs: lines named again: $(cat "$work/err")"
run "jobs without" 0 summarize --json -j 3 "$@"
cmp -s "$work/out" "$work/one" && fail "jobs: the user's words and the HMM changed nothing"

finish "user dictionary"
