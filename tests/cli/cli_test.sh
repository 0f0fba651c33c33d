#!/bin/sh
# End-to-end checks of the velmora command on the sample documents.
# Usage: cli_test.sh VELMORA_EXECUTABLE SAMPLES_DIR
set -u
velmora=$1
samples=$2
. "$(dirname "$0")/check_support.sh"

expect_err() {
  grep -q -- "$2" "$work/err" || fail "$1: stderr lacks '$2': $(cat "$work/err")"
}

expect_out() {
  grep -q -- "$2" "$work/out" || fail "$1: output lacks '$2': $(head -c 300 "$work/out")"
}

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
i=0
: >"$work/in.jsonl"
while [ $i -lt 24 ]; do
  case $((i % 4)) in
    0) doc=news ;;
    1) doc=tea ;;
    2) doc=report ;;
    *) doc=transit ;;
  esac
  if [ $i = 5 ]; then
    echo '{"id":5,"text":' >>"$work/in.jsonl"  # broken line
  else
    python3 -c 'import json,sys; print(json.dumps({"id": int(sys.argv[1]), "text": open(sys.argv[2], encoding="utf-8").read(), "struct": [["公交", 3]]}, ensure_ascii=int(sys.argv[1]) % 2 == 0))' \
      $i "$samples/utf8/$doc.txt" >>"$work/in.jsonl"
  fi
  i=$((i + 1))
done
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

# --- Hostile input: every record gets its result or its own error line ---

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

# Structured-data weights: one parser for --struct and struct files.
for weight in +3 3.0 99999999999 " 3" ""; do
  run "struct weight '$weight'" 2 summarize --struct "公交:$weight" "$samples/utf8/tea.txt"
  expect_err "struct weight '$weight'" "invalid weight '$weight'"
  printf '公交\t%s\n' "$weight" >"$work/w.tsv"
  run "struct file weight '$weight'" 2 summarize --struct-file "$work/w.tsv" "$samples/utf8/tea.txt"
  expect_err "struct file weight '$weight'" "invalid weight '$weight'"
done
run "struct text with colon" 0 summarize --struct "http://example.org" "$samples/utf8/tea.txt"
run "struct replaced" 0 summarize --struct "😀公交:2" "$samples/utf8/tea.txt"
expect_err "struct replaced" '^velmora: --struct: 1 characters that GBK cannot hold were replaced'

# A GBK struct file is read as GBK, even when its words are well-formed UTF-8
# (同时 in GBK is "ͬʱ"): the same summary as from the UTF-8 file.
printf '同时\t9\n' >"$work/s-utf8.tsv"
iconv -f UTF-8 -t GBK "$work/s-utf8.tsv" >"$work/s-gbk.tsv"
run "struct utf8" 0 summarize -n 1 --struct-file "$work/s-utf8.tsv" "$samples/utf8/transit.txt"
cp "$work/out" "$work/struct-utf8"
run "struct gbk" 0 summarize -n 1 --struct-file "$work/s-gbk.tsv" "$samples/utf8/transit.txt"
cmp -s "$work/out" "$work/struct-utf8" || fail "struct gbk: another summary than from UTF-8"
[ -s "$work/err" ] && fail "struct gbk: $(cat "$work/err")"

# A struct file with CR-only line ends is read as lines.
printf 'x\t1\n同时\t9\n' >"$work/s-lf.tsv"
printf 'x\t1\r同时\t9\r' >"$work/s-cr.tsv"
run "struct lf" 0 summarize -n 1 --struct-file "$work/s-lf.tsv" "$samples/utf8/transit.txt"
cp "$work/out" "$work/struct-lf"
run "struct cr" 0 summarize -n 1 --struct-file "$work/s-cr.tsv" "$samples/utf8/transit.txt"
cmp -s "$work/out" "$work/struct-lf" || fail "struct cr: another summary than with LF"

# --encoding auto never turns UTF-8 into mojibake (Latin, Cyrillic, emoji),
# in documents, segment and struct files; short GBK (涓滴归公) still reads as
# GBK.
for text in "Café crème brûlée" "Привет, мир" "emoji 😀 ok"; do
  printf '%s\n' "$text" >"$work/auto.txt"
  run "auto segment '$text'" 0 segment "$work/auto.txt"
  [ "$(tr -d ' ' <"$work/out")" = "$(printf '%s' "$text" | tr -d ' ')" ] ||
    fail "auto segment '$text': $(cat "$work/out")"
  sed "s/，/，$text，/" "$samples/utf8/tea.txt" >"$work/auto.txt"
  run "auto summarize '$text'" 0 summarize -n 20 "$work/auto.txt"
  expect_out "auto summarize '$text'" "，${text%% *} "
  printf '%s\t5\n' "$text" >"$work/auto.tsv"
  run "auto struct '$text'" 0 summarize --struct-file "$work/auto.tsv" "$samples/utf8/tea.txt"
  grep -q "茅\|Ð\|冒" "$work/err" && fail "auto struct '$text': $(cat "$work/err")"
done
printf '\344\270\265\316\271\351\271\253\n' >"$work/short-gbk.txt"
run "short gbk" 0 segment "$work/short-gbk.txt"
[ "$(tr -d ' ' <"$work/out")" = "涓滴归公" ] || fail "short gbk: $(cat "$work/out")"

# Big5: a traditional document summarizes exactly as its UTF-8 copy, found
# by auto or given; a Big5 character GBK lacks is refused, not replaced.
if command -v opencc >/dev/null && iconv -f UTF-8 -t BIG5-HKSCS </dev/null >/dev/null 2>&1; then
  for doc in news tea report transit; do
    opencc -c s2tw.json -i "$samples/utf8/$doc.txt" -o "$work/trad.txt"
    iconv -f UTF-8 -t BIG5-HKSCS "$work/trad.txt" >"$work/trad.big5"
    run "big5 $doc utf8" 0 summarize --json "$work/trad.txt"
    cp "$work/out" "$work/trad-summary"
    for enc in auto big5; do
      run "big5 $doc $enc" 0 summarize --json --encoding $enc "$work/trad.big5"
      sed 's/"file":"[^"]*"//' "$work/out" >"$work/a"
      sed 's/"file":"[^"]*"//' "$work/trad-summary" >"$work/b"
      cmp -s "$work/a" "$work/b" || fail "big5 $doc $enc: another summary than from UTF-8"
      [ -s "$work/err" ] && fail "big5 $doc $enc: $(cat "$work/err")"
    done
  done
  run "big5 in utf-8 out" 0 summarize "$work/trad.big5"
  cp "$work/out" "$work/trad-plain"
  run "big5 out" 0 summarize --output-encoding big5 "$work/trad.big5"
  iconv -f BIG5-HKSCS -t UTF-8 "$work/out" | cmp -s - "$work/trad-plain" ||
    fail "big5 out: not the UTF-8 summary in Big5"
  printf '香港\360\240\235\271。\n' | iconv -f UTF-8 -t BIG5-HKSCS >"$work/hkscs.big5"
  run "big5 without gbk form" 1 summarize --encoding big5 "$work/hkscs.big5"
  expect_err "big5 without gbk form" "have no GBK form"
  # Too short to tell from GBK: stopped with the likely encoding named.
  printf '深水埗鴉患可傳播病毒\n' | iconv -f UTF-8 -t BIG5-HKSCS >"$work/doubt.big5"
  run "big5 doubt" 1 summarize "$work/doubt.big5"
  expect_err "big5 doubt" "likelier Big5.*give --encoding big5"
fi

# A bad byte late in a UTF-8 file is named as UTF-8, at its offset.
{ cat "$samples/utf8/report.txt"; printf '\377'; } >"$work/late.txt"
run "late bad byte" 1 summarize "$work/late.txt"
expect_err "late bad byte" "not valid UTF-8 (bad byte at offset $(wc -c <"$samples/utf8/report.txt")), nor GBK"

# JSON output is UTF-8 even for a file name that is not.
bad_name="$work/$(printf 'bad\377name.txt')"
cp "$samples/utf8/tea.txt" "$bad_name"
run "bad file name" 0 summarize --json "$bad_name"
iconv -f UTF-8 -t UTF-8 "$work/out" >/dev/null 2>&1 || fail "bad file name: JSON is not UTF-8"
expect_out "bad file name" 'bad�name.txt'
rm "$bad_name"

# An empty summary says why.
run "capacity too small" 0 summarize --capacity 10 "$samples/utf8/tea.txt"
expect_err "capacity too small" "its first sentence does not fit --capacity 10"
run "percent rounds down" 0 summarize -p 1 "$samples/utf8/tea.txt"
expect_err "percent rounds down" "1 percent of this document's sentences rounds down to none"

# With JSON output the note rides in the document's object.
for args in "--json $samples/utf8/tea.txt" "--jsonl $work/in.jsonl"; do
  # shellcheck disable=SC2086
  "$velmora" summarize --capacity 10 $args >"$work/out" 2>"$work/err"
  expect_out "capacity note $args" '"note":"empty summary: its first sentence does not fit --capacity 10'
done

# segment writes nlpe-cut's line format: blank words kept, a character GBK
# lacks passed through; -d sets the delimiter.
printf 'Caf\303\251 \360\237\230\200好的  天气。\n\n我们 去\r\nend' >"$work/seg.txt"
run "segment format" 0 segment "$work/seg.txt"
nlpe_cut="$(dirname "$velmora")/nlpe-cut"
if [ -x "$nlpe_cut" ]; then
  "$nlpe_cut" "$work/seg.txt" | cmp -s - "$work/out" || fail "segment: another line format than nlpe-cut"
fi
run "segment -d" 0 segment -d / "$work/seg.txt"
expect_out "segment -d" "/😀/好/的/ / /天气/。$"
expect_out "segment -d" "^我们/ /去$"

# A loop of symbolic links is not a missing file.
ln -s "$work/loop.txt" "$work/loop.txt"
run "symlink loop" 1 summarize "$work/loop.txt"
expect_err "symlink loop" "loop.txt: a loop of symbolic links"
mkdir "$work/loopdir"
ln -s "$work/loop.txt" "$work/loopdir/in.txt"
run "symlink loop in a folder" 1 summarize "$work/loopdir"
expect_err "symlink loop in a folder" "in.txt: a loop of symbolic links"

# The summary buffer is no larger than the document: a huge --capacity needs
# no gigabyte (a memory limit proves it where one can be set: not under
# AddressSanitizer) and changes nothing.
if (ulimit -v 400000 && "$velmora" --version) >/dev/null 2>&1; then
  "$velmora" summarize "$samples/utf8/report.txt" >"$work/default" 2>/dev/null
  (ulimit -v 400000 && exec "$velmora" summarize --capacity 1073741824 "$samples/utf8/report.txt") \
    >"$work/out" 2>"$work/err" || fail "huge capacity: $(cat "$work/err")"
  cmp -s "$work/out" "$work/default" || fail "huge capacity: another summary"
fi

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
python3 -c '
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
for i in range(3000):
    print(json.dumps({"id": i, "text": text}))
' "$samples/utf8/news.txt" >"$work/many.jsonl"
mkdir "$work/many"
for i in $(seq 300); do cp "$samples/utf8/news.txt" "$work/many/$i.txt"; done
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
# -V is --version.
run "-V" 0 -V
expect_out "-V" "^velmora [0-9]"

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

# --- keywords: summarize's inputs, the library's keywords best first ---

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

if [ $failures -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "all velmora CLI checks passed"
