#!/bin/sh
# End-to-end checks of the velmora command on the sample documents:
# encodings, batches, JSONL with workers, usage errors, the dictionary folder.
# Usage: cli_test.sh VELMORA_EXECUTABLE SAMPLES_DIR
set -u
velmora=$1
samples=$2
. "$(dirname "$0")/check_support.sh"

# The same document in UTF-8, GBK, and on standard input gives one summary.
for doc in news tea report transit; do
  run "$doc utf8" 0 summarize "$samples/utf8/$doc.txt"
  cp "$work/out" "$work/utf8"
  [ -s "$work/utf8" ] || fail "$doc: empty summary"
  run "$doc gbk" 0 summarize "$samples/gbk/$doc.txt"
  cmp -s "$work/out" "$work/utf8" || fail "$doc: GBK input gives another summary"
  "$velmora" summarize <"$samples/gbk/$doc.txt" >"$work/out" 2>"$work/err"
  cmp -s "$work/out" "$work/utf8" || fail "$doc: standard input gives another summary"
  "$velmora" summarize - <"$samples/utf8/$doc.txt" >"$work/out" 2>"$work/err"
  cmp -s "$work/out" "$work/utf8" || fail "$doc: '-' gives another summary"
done

# The conclusion section is the whole summary, and --json says so.
tail -n 1 "$samples/utf8/news.txt" >"$work/conclusion"
run "news" 0 summarize -n 2 "$samples/utf8/news.txt"
cmp -s "$work/out" "$work/conclusion" || fail "news: summary is not the conclusion section"
run "news json" 0 summarize --json "$samples/gbk/news.txt"
expect_out "news json" '"conclusion":true'
expect_out "news json" '"bytes":134,'

# Percentage mode: the report has 30 sentences, so 10% is 3 of them.
run "report percent" 0 summarize --json -p 10 "$samples/utf8/report.txt"
expect_out "report percent" '"conclusion":false,"sentences":3'
run "report sentences" 0 summarize --json -n 7 "$samples/utf8/report.txt"
expect_out "report sentences" '"sentences":7'

# Output encodings.
run "gbk output" 0 summarize --output-encoding gbk "$samples/utf8/news.txt"
iconv -f GBK -t UTF-8 "$work/out" | cmp -s - "$work/conclusion" || fail "GBK output differs"
run "gb18030 output" 0 summarize --output-encoding gb18030 "$samples/utf8/news.txt"
iconv -f GB18030 -t UTF-8 "$work/out" | cmp -s - "$work/conclusion" || fail "GB18030 output differs"

# Characters GBK lacks are replaced visibly and counted.
printf '%s\n' "$(head -c 300 "$samples/utf8/tea.txt")😀𠀀。" >"$work/emoji.txt"
run "emoji" 0 summarize --json "$work/emoji.txt"
expect_err "emoji" "2 characters that GBK cannot hold were replaced"
expect_out "emoji" '"replaced":2'

# Structured data from both options is accepted.
run "struct" 0 summarize -n 2 --struct 智慧公交:4 --struct-file "$samples/utf8/transit.struct.tsv" \
  "$samples/utf8/transit.txt"
printf 'x\tnot-a-number\n' >"$work/bad.tsv"
run "bad struct file" 2 summarize --struct-file "$work/bad.tsv" "$samples/utf8/tea.txt"
expect_err "bad struct file" "bad.tsv:1: invalid weight"

# A batch: headers per document, a failing document reported, the rest done.
mkdir -p "$work/dir/sub"
cp "$samples/utf8/tea.txt" "$work/dir/a.txt"
cp "$samples/gbk/report.txt" "$work/dir/sub/b.TXT"
cp "$samples/utf8/transit.struct.tsv" "$work/dir/ignored.tsv"
printf 'x\000y' >"$work/dir/c.txt"
run "batch" 1 summarize "$work/dir" "$work/missing.txt" "$samples/utf8/news.txt"
expect_out "batch" "==> $work/dir/a.txt <=="
expect_out "batch" "==> $work/dir/sub/b.TXT <=="
expect_out "batch" "==> $samples/utf8/news.txt <=="
expect_err "batch" "c.txt: not a text file (NUL byte at offset 1"
expect_err "batch" "missing.txt: no such file or directory"
grep -q ignored "$work/out" && fail "batch: a .tsv file was summarized"
run "batch json" 1 summarize --json "$work/dir"
[ "$(wc -l <"$work/out")" = 3 ] || fail "batch json: want 3 lines, got $(cat "$work/out")"
expect_out "batch json" '"error":"not a text file'
mkdir "$work/empty"
run "empty dir" 1 summarize "$work/empty"
expect_err "empty dir" "holds no \*.txt files"

# JSONL with worker processes keeps input order, ids and failures.
write_mixed_jsonl "$work/in.jsonl"
run "jsonl 1" 1 summarize --jsonl <"$work/in.jsonl"
cp "$work/out" "$work/jsonl1"
run "jsonl 2 jobs" 1 summarize --jsonl --jobs 2 <"$work/in.jsonl"
cmp -s "$work/out" "$work/jsonl1" || fail "jsonl: --jobs 2 changes the output"
ids=$(sed 's/^{"id":\([0-9a-z]*\),.*/\1/' "$work/out" | tr '\n' ' ')
[ "$ids" = "0 1 2 3 4 null 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 " ] ||
  fail "jsonl: ids out of order: $ids"
grep -q '^{"id":null,"source":"-:6","error":"invalid JSON' "$work/out" || fail "jsonl: broken line"
expect_err "jsonl 2 jobs" "-:6: invalid JSON"
# A block piped in under its file's name and first line number gives the
# lines the whole file gives; --fail gives every record its error line.
"$velmora" summarize --jsonl "$work/in.jsonl" >"$work/whole" 2>/dev/null
head -n 4 "$work/in.jsonl" | "$velmora" summarize --jsonl --stdin-name "$work/in.jsonl" \
  >"$work/blocks" 2>/dev/null
tail -n +5 "$work/in.jsonl" | "$velmora" summarize --jsonl --stdin-name "$work/in.jsonl" \
  --first-line 5 >>"$work/blocks" 2>/dev/null
cmp -s "$work/blocks" "$work/whole" || fail "jsonl: blocks named after their file differ"
grep -q "\"source\":\"$work/in.jsonl:6\"" "$work/blocks" || fail "jsonl: block line numbers"
run "jsonl fail" 1 summarize --jsonl --fail "worker lost" --first-line 3 <"$work/in.jsonl"
[ "$(grep -c '"error":"worker lost"' "$work/out")" = 24 ] || fail "--fail: $(head -c 300 "$work/out")"
expect_out "jsonl fail" '^{"id":0,"source":"-:3","error":"worker lost"'
expect_out "jsonl fail" '^{"id":null,"source":"-:8","error":"worker lost"'
run "files 3 jobs" 1 summarize -j 3 "$work/dir" "$samples/utf8" "$samples/gbk"
"$velmora" summarize "$work/dir" "$samples/utf8" "$samples/gbk" >"$work/seq" 2>/dev/null
cmp -s "$work/out" "$work/seq" || fail "files: -j 3 changes the output"

# Input that is no text, or not in the encoding given.
printf '\377\376\375' >"$work/binary.txt"
run "not gbk" 1 summarize "$work/binary.txt"
expect_err "not gbk" "not valid UTF-8 (bad byte at offset 0), nor GBK or GB18030 or Big5: repair it, or give its encoding with --encoding gbk or --encoding gb18030 or --encoding big5"
run "not utf8" 1 summarize --encoding utf-8 "$samples/gbk/tea.txt"
expect_err "not utf8" "not valid UTF-8 (bad byte at offset"

# Invalid command lines.
for args in "summarize -n 0" "summarize -n 21" "summarize -p 101" "summarize --capacity x" \
  "summarize --encoding latin1" "summarize --jobs -1" "summarize --frob" "frob" \
  "segment --json" "summarize --json --output-encoding gbk" "summarize -n" \
  "summarize --json --jsonl" "summarize --field article" "summarize --jsonl --field=" \
  "segment --field text" "summarize -d /"; do
  # shellcheck disable=SC2086
  run "usage: $args" 2 $args "$samples/utf8/tea.txt"
  expect_err "usage: $args" "velmora: "
done
run "no args" 2
run "help" 0 summarize --help
expect_out "help" "--sentences"
run "version" 0 --version
expect_out "version" "^velmora [0-9]"

# Segment: words separated by spaces, one output line per input line.
run "segment" 0 segment "$samples/gbk/tea.txt"
[ "$(wc -l <"$work/out")" = "$(wc -l <"$samples/utf8/tea.txt")" ] || fail "segment: line count"
tr -d ' ' <"$work/out" | cmp -s - "$samples/utf8/tea.txt" || fail "segment: words lose text"
expect_out "segment" "。"

# The dictionary folder beside the executable: missing, then damaged.
mkdir "$work/bin"
cp "$velmora" "$work/bin/velmora"
"$work/bin/velmora" summarize "$samples/utf8/tea.txt" >"$work/out" 2>"$work/err"
[ $? = 3 ] || fail "no dictionary: want exit status 3"
expect_err "no dictionary" "dictionary folder not found: $work/bin/system"
if [ -f "$(dirname "$velmora")/system/nlpe.dict" ]; then
  mkdir "$work/bin/system"
  echo "not a dictionary" >"$work/bin/system/nlpe.dict"
  "$work/bin/velmora" summarize "$samples/utf8/tea.txt" >"$work/out" 2>"$work/err"
  [ $? = 3 ] || fail "damaged dictionary: want exit status 3"
  expect_err "damaged dictionary" "could not load its dictionary from $work/bin/system"
  "$work/bin/velmora" segment "$samples/utf8/tea.txt" >"$work/out" 2>"$work/err"
  [ $? = 3 ] || fail "damaged dictionary: segment wants exit status 3"
fi


finish "velmora CLI"
