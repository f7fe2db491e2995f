#!/usr/bin/env bash
# Draws every generated picture onto one PNG for looking at: contact_sheet.sh [data dir] [out.png]
# Needs ImageMagick. The globe strip is shown as every 16th frame, the font strip in two halves.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=${1:-$here/../../assets/data}
out=${2:-$here/../../docs/assets_contact_sheet.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

label() { convert "$1" -background '#303030' -fill white -font DejaVu-Sans -pointsize 13 label:"$2" -gravity center -append "$3"; }

for f in chooser_backdrop small_font_sheet flash_overlay boot_image_a boot_image_b boot_image_c boot_image_d \
         scroller_cap_left scroller_cap_right menu_logo menu_backdrop pulse_title band_texture band_frame; do
  convert "$data/$f.bmp" "$work/$f.png"
done
convert "$data/app_icon.ico" "$work/app_icon.png"
convert "$work/small_font_sheet.png" -filter point -resize 300% "$work/small_font_sheet.png"
convert "$work/app_icon.png" -filter point -resize 400% "$work/app_icon.png"
convert "$work/scroller_cap_left.png" -level 0,6% -filter point -resize 200% "$work/scroller_cap_left.png"
convert "$work/scroller_cap_right.png" -level 0,6% -filter point -resize 200% "$work/scroller_cap_right.png"

# The strip is wider than ImageMagick's default limit, so every 16th frame is cut out here.
python3 - "$data/spinner_strip.bmp" "$work" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
offset, = struct.unpack_from('<I', data, 10)
width, height = struct.unpack_from('<ii', data, 18)
pal = [data[54 + 4 * i:54 + 4 * i + 3][::-1] for i in range(16)]
stride = (width * 4 + 31) // 32 * 4
for f in range(0, 256, 16):
    rows = []
    for y in range(height):
        row = data[offset + (height - 1 - y) * stride:]
        rows.append(b''.join(pal[(row[x // 2] >> (4 if x % 2 == 0 else 0)) & 15] for x in range(f * 64, f * 64 + 64)))
    open(f"{sys.argv[2]}/frame_{f}.ppm", 'wb').write(b'P6 64 64 255\n' + b''.join(rows))
PY
frames=()
for i in $(seq 0 16 255); do frames+=("$work/frame_$i.ppm"); done
montage "${frames[@]}" -tile 16x1 -geometry +2+2 -background black "$work/spinner.png"
convert "$data/big_font_strip.bmp" -crop 1484x64+0+0 +repage "$work/font1.png"
convert "$data/big_font_strip.bmp" -crop 1460x64+1484+0 +repage "$work/font2.png"

# A menu frame put together roughly as the effects draw it: backdrop, scroller glyphs and caps,
# globes, logo, band (gradient through the frame's magenta) and title; black is keyed.
glyph() {  # glyph <character> <out.png>: its cell cut from the strip and scaled to 64x64
  local order="ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789" k
  k=${order%%"$1"*}
  convert "$data/big_font_strip.bmp" -crop "53x57+$(( ${#k} * 53 ))+2" +repage -resize '64x64!' "$2"
}
text="HELLO AND WE"
convert -size 640x480 xc:black "$work/menu.png"
convert "$work/menu.png" "$work/menu_backdrop.png" -geometry +0+0 -composite "$work/menu.png"
for ((i = 0; i < ${#text}; i++)); do
  c=${text:i:1}
  [ "$c" = " " ] && continue
  glyph "$c" "$work/g.png"
  convert "$work/menu.png" "$work/g.png" -geometry "+$((i * 64 - 24))+416" -composite "$work/menu.png"
done
convert "$data/scroller_cap_left.bmp" -transparent black "$work/capl.png"
convert "$data/scroller_cap_right.bmp" -transparent black "$work/capr.png"
convert "$work/menu.png" "$work/capl.png" -geometry +0+418 -composite "$work/capr.png" -geometry +576+418 -composite "$work/menu.png"
x=60
for f in 0 64 128 192; do
  convert "$work/frame_$f.ppm" -transparent black "$work/gl.png"
  convert "$work/menu.png" "$work/gl.png" -geometry "+$x+$((312 + (f / 8) % 40))" -composite "$work/menu.png"
  x=$((x + 140))
done
convert "$work/menu.png" \( "$work/menu_logo.png" -transparent black \) -geometry +160+53 -composite "$work/menu.png"
convert -size 640x63 xc:black "$work/band_texture.png" -geometry +0+0 -composite \
        \( "$work/band_frame.png" -transparent magenta \) -geometry +0+0 -composite "$work/band.png"
convert "$work/menu.png" "$work/band.png" -geometry +0+248 -composite \
        \( "$work/pulse_title.png" -transparent black \) -geometry +0+0 -composite "$work/menu_top.png"

items=(menu_top "a menu frame put together from the pictures" font1 "big_font_strip (1)" font2 "big_font_strip (2)"
       spinner "spinner_strip: frames 0,16,..,240" band_frame band_frame band_texture band_texture
       menu_logo menu_logo pulse_title pulse_title flash_overlay flash_overlay
       boot_image_a boot_image_a boot_image_b boot_image_b boot_image_c boot_image_c boot_image_d boot_image_d
       chooser_backdrop chooser_backdrop small_font_sheet "small_font_sheet x3"
       scroller_cap_left "cap left (dark levels stretched)" scroller_cap_right "cap right (stretched)" app_icon "app_icon x4")
tiles=()
for ((i = 0; i < ${#items[@]}; i += 2)); do
  label "$work/${items[i]}.png" "${items[i+1]}" "$work/tile_$i.png"
  tiles+=("$work/tile_$i.png")
done
convert -background '#202020' "${tiles[@]}" -gravity north -splice 0x8 -gravity west -append "$out"
echo "$out"
