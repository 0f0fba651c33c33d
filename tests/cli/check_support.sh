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
