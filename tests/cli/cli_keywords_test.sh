#!/bin/sh
# velmora keywords: summarize's inputs, the library's keywords best first.
# Usage: cli_keywords_test.sh VELMORA_EXECUTABLE SAMPLES_DIR
set -u
velmora=$1
samples=$2
. "$(dirname "$0")/check_support.sh"

# One document in UTF-8, GBK and on standard input gives one list; -k keeps
# the best of the default ten.
run "keywords utf8" 0 keywords "$samples/utf8/tea.txt"
cp "$work/out" "$work/kw10"
[ "$(wc -l <"$work/kw10")" = 10 ] || fail "keywords: not 10 by default"
run "keywords gbk" 0 keywords "$samples/gbk/tea.txt"
cmp -s "$work/out" "$work/kw10" || fail "keywords: GBK input gives other keywords"
"$velmora" keywords <"$samples/gbk/tea.txt" >"$work/out" 2>"$work/err"
cmp -s "$work/out" "$work/kw10" || fail "keywords: standard input gives other keywords"
run "keywords -k 3" 0 keywords -k 3 "$samples/utf8/tea.txt"
head -n 3 "$work/kw10" | cmp -s - "$work/out" || fail "keywords -k 3: not the best three"

# Several documents: headers and blank lines as summarize writes them, the
# same bytes from worker processes.
run "keywords several" 0 keywords -k 2 "$samples/utf8/tea.txt" "$samples/utf8/news.txt"
cp "$work/out" "$work/kwseveral"
{
  echo "==> $samples/utf8/tea.txt <=="
  head -n 2 "$work/kw10"
  echo
  echo "==> $samples/utf8/news.txt <=="
} >"$work/kwhead"
head -n 5 "$work/kwseveral" | cmp -s - "$work/kwhead" || fail "keywords several: $(cat "$work/kwseveral")"
run "keywords jobs" 0 keywords -k 2 --jobs 2 "$samples/utf8/tea.txt" "$samples/utf8/news.txt"
cmp -s "$work/out" "$work/kwseveral" || fail "keywords --jobs 2: other output"

# JSON: an object per document, one JSONL result per input line, in order,
# the words those of the plain list.
run "keywords json" 0 keywords --json -k 3 "$samples/utf8/tea.txt"
expect_out "keywords json" "^{\"file\":\"$samples/utf8/tea.txt\",\"keywords\":\[{\"word\":\"$(head -n 1 "$work/kw10")\",\"weight\":[0-9]"
expect_out "keywords json" '}],"version":1}$'
run "keywords jsonl" 0 keywords --jsonl -k 3 "$samples/docs.jsonl"
[ "$(wc -l <"$work/out")" = "$(grep -c . "$samples/docs.jsonl")" ] || fail "keywords jsonl: line count"
sed -n 2p "$work/out" | grep -q "^{\"id\":2,\"keywords\":\[{\"word\":\"$(head -n 1 "$work/kw10")\"" ||
  fail "keywords jsonl: line 2 is not tea's: $(sed -n 2p "$work/out")"
printf '{"id":"a","body":"%s"}\n' "$(head -n 3 "$samples/utf8/tea.txt" | tr -d '\n')" >"$work/field.jsonl"
run "keywords field" 0 keywords --jsonl --field body "$work/field.jsonl"
expect_out "keywords field" '^{"id":"a","keywords":\[{"word":'

# A title counts: a word the document lacks becomes a keyword, from
# --struct as from a struct file.
run "keywords struct" 0 keywords --struct 量子计算:3 "$samples/utf8/tea.txt"
expect_out "keywords struct" '^量子$'
printf '量子计算\t3\n' >"$work/kw.struct"
run "keywords struct file" 0 keywords --struct-file "$work/kw.struct" "$samples/utf8/tea.txt"
cmp -s "$work/out" "$work/kw10" && fail "keywords struct file: no change"
expect_out "keywords struct file" '^量子$'

# Usage errors: the count's range, and options of the other commands.
for args in "keywords -k 0" "keywords -k 101" "keywords -n 3" "summarize -k 3" \
  "keywords --explain --json"; do
  # shellcheck disable=SC2086
  run "usage: $args" 2 $args "$samples/utf8/tea.txt"
  expect_err "usage: $args" "velmora: "
done
run "keywords help" 0 keywords --help
expect_out "keywords help" "--keywords"

# Without the keyword table every document fails and says why: never an
# empty list.
if [ -f "$(dirname "$velmora")/system/keywords.idf" ]; then
  mkdir -p "$work/kwbin/system"
  cp "$velmora" "$work/kwbin/velmora"
  cp "$(dirname "$velmora")/system/nlpe.dict" "$work/kwbin/system/"
  "$work/kwbin/velmora" keywords "$samples/utf8/tea.txt" >"$work/out" 2>"$work/err"
  [ $? = 1 ] || fail "no keyword table: want exit status 1"
  expect_err "no keyword table" "keyword table .* is missing or damaged: reinstall"
  [ -s "$work/out" ] && fail "no keyword table: output $(cat "$work/out")"
  "$work/kwbin/velmora" keywords --jsonl "$samples/docs.jsonl" >"$work/out" 2>"$work/err"
  [ $? = 1 ] || fail "no keyword table: jsonl wants exit status 1"
  expect_out "no keyword table jsonl" '^{"id":1,"source":"[^"]*docs.jsonl:1","error":"the keyword table'
  "$work/kwbin/velmora" summarize "$samples/utf8/tea.txt" >"$work/out" 2>"$work/err"
  [ $? = 0 ] || fail "no keyword table: summaries still work"
fi

finish "keywords"
