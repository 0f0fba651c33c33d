#!/bin/sh
# The velmora command on odd text: struct weights and files, encodings
# guessed and given, Big5, notes on empty summaries, segment's format.
# Usage: cli_encodings_test.sh VELMORA_EXECUTABLE SAMPLES_DIR
set -u
velmora=$1
samples=$2
. "$(dirname "$0")/check_support.sh"

write_mixed_jsonl "$work/in.jsonl"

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

finish "encodings"
