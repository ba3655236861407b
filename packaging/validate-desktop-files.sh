#!/bin/sh
# validate-desktop-files.sh <desktop file> <metainfo file>
# Fails on any error, warning or hint of desktop-file-validate, and on any
# error, warning or info of appstreamcli (pedantic hints pass).
set -u
status=0
out=$(desktop-file-validate "$1" 2>&1) || status=1
[ -n "$out" ] && { echo "$out"; status=1; }
out=$(appstreamcli validate --no-net --no-color "$2" 2>&1) || status=1
echo "$out"
echo "$out" | grep -Eq '^[EWI]: ' && status=1
exit $status
