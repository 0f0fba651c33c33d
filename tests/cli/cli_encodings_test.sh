#!/bin/sh
# The velmora command on text made by other tools (opencc, iconv) and under a
# memory limit. The other checks of encodings are cases of the command's
# table in cli_test.cc.
# Usage: cli_encodings_test.sh VELMORA_EXECUTABLE SAMPLES_DIR
set -u
velmora=$1
samples=$2
. "$(dirname "$0")/check_support.sh"

# Big5: a traditional document (made by opencc and iconv) summarizes exactly
# as its UTF-8 copy, found by auto or given.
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
fi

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
