#!/usr/bin/env bash
# Prints the release notes of one version, drawn from the Debian changelog's
# entry for it (the version, or a package of it for one Debian release,
# 2.0.0+deb12): its items and its date, and how to check the files.
# Usage: release-notes.sh <changelog> <version>
set -euo pipefail
changelog=$1 version=$2

entry=$(awk -v heading="vantrim ($version" '
  index($0, heading) == 1 && substr($0, length(heading) + 1, 1) ~ /[)+]/ { inside = 1; next }
  inside && /^ -- / { print; exit }
  inside { print }' "$changelog")
[ -n "$entry" ] || { echo "release-notes: $changelog has no entry for $version" >&2; exit 1; }
date=$(printf '%s\n' "$entry" | sed -n 's/^ -- .*>  *[A-Za-z]*, *\([0-9]* [A-Za-z]* [0-9]*\).*/\1/p')

echo "# Vantrim $version"
echo
echo "Released $date."
echo
# The changelog's items ("  * ...", continued on lines indented further).
printf '%s\n' "$entry" | grep -v '^ -- ' | sed -n -e 's/^  \* /- /p' -e 's/^    \(.\)/  \1/p'
cat <<NOTES

## Files

| File | For |
| --- | --- |
| \`Vantrim-$version-windows-x64.zip\` | Windows 10 and 11: unzip and start \`Vantrim.exe\` |
| \`vantrim_${version}+deb12_amd64.deb\` | Debian 12: \`sudo apt install ./vantrim_${version}+deb12_amd64.deb\` |
| \`vantrim_${version}+deb13_amd64.deb\` | Debian 13: \`sudo apt install ./vantrim_${version}+deb13_amd64.deb\` |
| \`Vantrim-$version-linux-x86_64.tar.gz\` | Ubuntu, Linux Mint, Fedora, Arch, SteamOS and any other Linux desktop: unpack and start \`./vantrim\` |
| \`vantrim-$version-source.tar.gz\` | building it yourself |

Check a download against \`SHA256SUMS\` before using it:
\`sha256sum -c --ignore-missing SHA256SUMS\` on Linux,
\`Get-FileHash Vantrim-$version-windows-x64.zip\` in PowerShell on Windows.
NOTES
