#!/bin/sh
# Runs a test program as the unprivileged user "nobody" when started as root (root may open
# any file for writing), else as it is. The program is copied where "nobody" can reach it.
if [ "$(id -u)" != 0 ]; then
  exec "$@"
fi
program=$1
shift
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp "$program" "$copy/"
chmod 755 "$copy" "$copy/$(basename "$program")"
setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env \
  "$copy/$(basename "$program")" "$@"
