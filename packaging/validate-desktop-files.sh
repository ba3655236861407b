#!/bin/sh
# validate-desktop-files.sh <desktop file> <metainfo file>
# Fails on any error, warning or hint of desktop-file-validate, and on any
# error, warning or info of appstreamcli (pedantic hints pass).
set -u
status=0
out=$(desktop-file-validate "$1" 2>&1) || status=1
[ -n "$out" ] && { echo "$out"; status=1; }
# AppStream 1.0 (Debian 13) asks for three things that count as pedantic
# hints here: a <developer> block in place of <developer_name>, which
# AppStream 0.16 (Debian 12) does not know while 1.0 still reads the old
# name; and a homepage, which the project does not have yet (docs/release.md).
overrides=
case $(appstreamcli --version) in
  *" 0."*) ;;
  *) overrides=--override=developer-name-tag-deprecated=pedantic,developer-info-missing=pedantic,url-homepage-missing=pedantic ;;
esac
out=$(appstreamcli validate --no-net --no-color $overrides "$2" 2>&1) || status=1
echo "$out"
echo "$out" | grep -Eq '^[EWI]: ' && status=1
exit $status
