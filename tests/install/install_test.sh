#!/bin/sh
# Installs the build into a temporary prefix and uses it as a user would:
# the installed commands without VELMORA_DICT_DIR, then tiny C hosts built
# against the package with find_package + velmora_copy_dictionary and with
# pkg-config.
#   install_test.sh BUILD_DIR SOURCE_DIR CMAKE C_COMPILER GENERATOR MAKE_PROGRAM
# The host is built with the generator and build program of the build under
# test, which are known to be there (CMake's default may not be installed).
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) cmake=$3 cc=$4 generator=$5 make_program=$6
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora_install.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
doc=$source/samples/gbk/report.txt
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
unset VELMORA_DICT_DIR
command -v pkg-config >/dev/null ||
  { echo "FAIL: pkg-config is missing (Debian: apt-get install pkgconf)" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }
[ -f "$prefix/share/velmora/system/nlpe.dict" ] || fail "no share/velmora/system/nlpe.dict"
[ -f "$prefix/share/velmora/system/keywords.idf" ] || fail "no share/velmora/system/keywords.idf"
[ ! -e "$prefix/bin/system" ] || fail "a dictionary folder in bin/"
[ -f "$prefix/include/nlpe.h" ] || fail "no include/nlpe.h"
grep -q "MIT License" "$prefix/share/doc/velmora/LICENSE" 2>/dev/null || fail "no share/doc/velmora/LICENSE"
# The man page, where help2man could write it.
if command -v help2man >/dev/null 2>&1; then
  man=$prefix/share/man/man1/velmora.1
  [ -f "$man" ] || fail "no share/man/man1/velmora.1 (help2man is installed)"
  grep -q 'sentences' "$man" 2>/dev/null || fail "velmora.1 lacks the options"
  grep -q "words of each input line" "$man" 2>/dev/null || fail "velmora.1 lacks the segment command"
fi

# Versioned libraries: the soname file, and the link to it that -l finds.
for lib in Velmora NLPE; do
  [ -f "$prefix/lib/lib$lib.so.1" ] || fail "no lib/lib$lib.so.1"
  [ -L "$prefix/lib/lib$lib.so" ] || fail "lib/lib$lib.so is not a link"
  soname=$(objdump -p "$prefix/lib/lib$lib.so" | awk '$1 == "SONAME" {print $2}')
  [ "$soname" = "lib$lib.so.1" ] || fail "lib$lib.so: soname '$soname'"
done
# The segmenter exports the functions of nlpe.h (its two and the extension
# calls) and nothing else.
exports=$(nm -D --defined-only "$prefix/lib/libNLPE.so.1" | awk 'NF == 3 {print $3}' | sort |
  tr '\n' ' ')
want="Dict_Init HS_Word_Sect NLPE_AddWord NLPE_AddWordTagged NLPE_ClearWords NLPE_Cut NLPE_LastError \
NLPE_LoadUserDict NLPE_LoadUserDictData NLPE_SetFolding NLPE_SetHmm NLPE_SetLineReport \
NLPE_TotalFrequency NLPE_WordFrequency "
[ "$exports" = "$want" ] || fail "libNLPE.so exports: $exports"

# The installed commands find the installed dictionary by themselves, also
# when called through PATH from another folder.
out=$(cd "$work" && PATH="$prefix/bin:$PATH" velmora summarize -n 2 "$doc" 2>"$work/err") ||
  fail "installed velmora: $(cat "$work/err")"
[ -n "$out" ] || fail "installed velmora: empty summary"
out=$(echo "abc" | "$prefix/bin/velmora" segment 2>"$work/err") ||
  fail "installed velmora segment: $(cat "$work/err")"
out=$(cd "$work" && echo "abc" | PATH="$prefix/bin:$PATH" nlpe-cut 2>"$work/err") ||
  fail "installed nlpe-cut: $(cat "$work/err")"
[ "$out" = "abc" ] || fail "installed nlpe-cut: got '$out'"

# `velmora serve` loads its module from lib/ only when it runs (where the
# build has serve): the command itself needs neither cpp-httplib nor OpenSSL.
# Installed, it starts, and stops on SIGTERM with status 0; without the
# module it says so in one line and cannot start (status 3).
if [ -f "$build/bin/libvelmora-serve.so" ]; then
  module=$prefix/lib/libvelmora-serve.so
  [ -f "$module" ] || fail "no lib/libvelmora-serve.so"
  needed=$(objdump -p "$prefix/bin/velmora" | awk '$1 == "NEEDED" {print $2}' | tr '\n' ' ')
  case $needed in
    *httplib* | *libssl* | *libcrypto*) fail "installed velmora needs at start: $needed" ;;
  esac
  exports=$(nm -D --defined-only "$module" | awk 'NF == 3 {print $3}' | tr '\n' ' ')
  [ "$exports" = "velmora_serve_run " ] || fail "libvelmora-serve.so exports: $exports"
  # The listening line arrives through a pipe held open until the server
  # ends, so it is read the moment the server takes connections.
  mkfifo "$work/serve.out"
  "$prefix/bin/velmora" serve --port 0 --jobs 1 >"$work/serve.out" 2>"$work/serve.err" &
  server=$!
  exec 3<"$work/serve.out"
  read -r line <&3
  case $line in
    "velmora: listening on http://127.0.0.1:"*) ;;
    *) fail "installed velmora serve printed '$line': $(cat "$work/serve.err")" ;;
  esac
  kill -TERM $server
  wait $server || fail "installed velmora serve: status $? after SIGTERM: $(cat "$work/serve.err")"
  exec 3<&-
  mv "$module" "$work/module.so"
  "$prefix/bin/velmora" serve --port 0 >/dev/null 2>"$work/err"
  [ $? = 3 ] || fail "serve without its module: want exit status 3"
  [ "$(wc -l <"$work/err")" = 1 ] && grep -q "^velmora: serve cannot start: libvelmora-serve.so" "$work/err" ||
    fail "serve without its module: message was: $(cat "$work/err")"
  mv "$work/module.so" "$module"
fi

# The variable wins over the installed folder; a wrong one is named.
VELMORA_DICT_DIR=$work/nowhere "$prefix/bin/velmora" summarize "$doc" >/dev/null 2>"$work/err"
[ $? = 3 ] || fail "wrong VELMORA_DICT_DIR: want exit status 3"
grep -q "dictionary folder not found: $work/nowhere" "$work/err" ||
  fail "wrong VELMORA_DICT_DIR: message was: $(cat "$work/err")"

mkdir "$work/empty"
VELMORA_DICT_DIR=$work/empty "$prefix/bin/velmora" segment "$doc" >/dev/null 2>"$work/err"
[ $? = 3 ] || fail "no nlpe.dict: want exit status 3"
grep -q "from $work/empty: nlpe.dict is missing" "$work/err" ||
  fail "no nlpe.dict: message was: $(cat "$work/err")"
# A user.dict that cannot be used is left out with a warning.
cp -r "$prefix/share/velmora/system" "$work/dict"
mkdir "$work/dict/user.dict"
VELMORA_DICT_DIR=$work/dict "$prefix/bin/velmora" summarize "$doc" >/dev/null 2>"$work/err" ||
  fail "folder user.dict: $(cat "$work/err")"
grep -q "user.dict in $work/dict left out: not a regular file" "$work/err" ||
  fail "folder user.dict: message was: $(cat "$work/err")"

# find_package: VELMORA_DICT_DIR and velmora_copy_dictionary().
"$cmake" -S "$source/tests/install/host" -B "$work/host-cmake" -G "$generator" \
  -DCMAKE_MAKE_PROGRAM="$make_program" -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 &&
  "$cmake" --build "$work/host-cmake" >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log" >&2; fail "find_package host: build"; }
[ "$(cat "$work/host-cmake/dictdir.txt" 2>/dev/null)" = "$prefix/share/velmora/system" ] ||
  fail "VELMORA_DICT_DIR from the package: $(cat "$work/host-cmake/dictdir.txt" 2>/dev/null)"
[ -f "$work/host-cmake/system/nlpe.dict" ] || fail "velmora_copy_dictionary: no system/ beside"
"$work/host-cmake/host" "$doc" >/dev/null || fail "find_package host: summary"

# pkg-config: the dictdir variable, handed over in VELMORA_DICT_DIR.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
dictdir=$(pkg-config --variable=dictdir velmora) || fail "pkg-config: no velmora package"
[ -f "$dictdir/nlpe.dict" ] || fail "pkg-config dictdir: no nlpe.dict in '$dictdir'"
mkdir "$work/host-pc"
# shellcheck disable=SC2046
"$cc" -o "$work/host-pc/host" "$source/tests/install/host/host.c" \
  $(pkg-config --cflags --libs velmora) -Wl,-rpath,"$(pkg-config --variable=libdir velmora)" ||
  fail "pkg-config host: build"
"$work/host-pc/host" "$doc" >/dev/null 2>&1 && fail "pkg-config host: loaded without a dictionary"
VELMORA_DICT_DIR=$dictdir "$work/host-pc/host" "$doc" >/dev/null || fail "pkg-config host: summary"

# The engine-handle host printed in docs/behaviour.md, built as that page says.
sed -n '/<!-- example: engine-handles.c -->/,/<!-- end of example -->/p' "$source/docs/behaviour.md" |
  sed '1,2d' | sed '$d' | sed '$d' >"$work/example.c"
# shellcheck disable=SC2046
"$cc" -o "$work/host-pc/example" "$work/example.c" $(pkg-config --cflags --libs velmora) \
  -Wl,-rpath,"$(pkg-config --variable=libdir velmora)" || fail "docs example: build"
VELMORA_DICT_DIR=$dictdir "$work/host-pc/example" "$source/samples/utf8/report.txt" \
  >"$work/example.out" 2>&1 || fail "docs example: $(cat "$work/example.out")"
grep -q "累进加价制度" "$work/example.out" || fail "docs example printed: $(cat "$work/example.out")"

if [ $failures -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "install checks passed"
