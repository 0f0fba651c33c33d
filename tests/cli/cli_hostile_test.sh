#!/bin/sh
# The velmora command on hostile input: every record gets its result or its
# own error line; odd encodings, closed streams, memory limits.
# Usage: cli_hostile_test.sh VELMORA_EXECUTABLE SAMPLES_DIR
set -u
velmora=$1
samples=$2
. "$(dirname "$0")/check_support.sh"

write_mixed_jsonl "$work/in.jsonl"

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


finish "hostile input"
