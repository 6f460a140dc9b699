#!/bin/sh
# Writes a help2man include file with the help of every trlctl command, so that `man trlctl` describes the
# commands' options too.
# Usage: trlctl-commands.sh TRLCTL OUTPUT
set -eu
trlctl="$1"
out="$2"
{
  echo "[COMMANDS]"
  for command in $("$trlctl" --help | sed -n '/^Commands:/,/^$/{s/^  \([a-z][a-z-]*\) .*/\1/p}'); do
    echo ".SS $command"
    echo ".nf"
    # Roff reads a backslash as an escape and a leading dot or quote as a request.
    "$trlctl" "$command" --help | sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"
    echo ".fi"
  done
} >"$out.tmp"
mv "$out.tmp" "$out"
