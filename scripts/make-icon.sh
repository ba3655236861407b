#!/usr/bin/env bash
# Draws the program's icon and writes resources/vantrim-256.png,
# resources/vantrim-48.png and resources/vantrim.ico (a 256x256 24-bit and a
# 48x48 32-bit image), and the same drawing as the scalable
# resources/vantrim.svg. Needs ImageMagick and python3; the outputs are
# committed.
set -euo pipefail
cd "$(dirname "$0")/../resources"
cat > vantrim.svg <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <rect x="8" y="8" width="240" height="240" rx="36" fill="#1f3b57"/>
  <rect x="44" y="76" width="80" height="28" rx="8" fill="#e8b84a"/>
  <rect x="44" y="92" width="168" height="104" rx="12" fill="#f2c75c"/>
  <polyline points="92,142 120,172 176,112" fill="none" stroke="#2e7d32" stroke-width="22"/>
</svg>
SVG
convert -size 256x256 xc:none \
  -fill '#1f3b57' -draw 'roundrectangle 8,8 248,248 36,36' \
  -fill '#e8b84a' -draw 'roundrectangle 44,76 124,104 8,8' \
  -fill '#f2c75c' -draw 'roundrectangle 44,92 212,196 12,12' \
  -stroke '#2e7d32' -strokewidth 22 -fill none -draw 'polyline 92,142 120,172 176,112' \
  -depth 8 PNG32:vantrim-256.png
convert vantrim-256.png -resize 48x48 -depth 8 PNG32:vantrim-48.png
convert vantrim-256.png -background '#1f3b57' -alpha remove -alpha off -depth 8 rgb:icon256.rgb
convert vantrim-48.png -depth 8 rgba:icon48.rgba
python3 - <<'PY'
import struct

def dib(width, height, bits, rows):
    """A DIB icon image: header, bottom-up pixel rows, then the AND mask."""
    stride = (width * bits // 8 + 3) & ~3
    pixels = b''.join(row + b'\0' * (stride - len(row)) for row in reversed(rows))
    mask_stride = ((width + 31) // 32) * 4
    mask = b'\0' * (mask_stride * height)
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, bits, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask

rgb = open('icon256.rgb', 'rb').read()
rows256 = [b''.join(bytes((rgb[i + 2], rgb[i + 1], rgb[i])) for i in range(y * 768, (y + 1) * 768, 3))
           for y in range(256)]
rgba = open('icon48.rgba', 'rb').read()
rows48 = [b''.join(bytes((rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3])) for i in range(y * 192, (y + 1) * 192, 4))
          for y in range(48)]
images = [(256, 24, dib(256, 256, 24, rows256)), (48, 32, dib(48, 48, 32, rows48))]
out = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, bits, data in images:
    out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, bits, len(data), offset)
    offset += len(data)
out += b''.join(data for _, _, data in images)
open('vantrim.ico', 'wb').write(out)
PY
rm icon256.rgb icon48.rgba
