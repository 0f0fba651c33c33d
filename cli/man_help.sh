#!/bin/sh
# What help2man reads for the velmora man page: the program's help, then
# each command's help under a heading of its own ("Summarize:", which the
# page shows as a subsection), so the page covers every command.
# Usage: man_help.sh --help | --version, with VELMORA_MAN_COMMAND set to the
# command built here.
velmora=${VELMORA_MAN_COMMAND:?}
if [ "$1" = --version ]; then
  exec "$velmora" --version
fi
"$velmora" --help || exit 1
for pair in summarize:Summarize keywords:Keywords segment:Segment; do
  echo
  echo "${pair#*:}:"
  "$velmora" "${pair%%:*}" --help | sed 's/^Usage: /  /' || exit 1
done
