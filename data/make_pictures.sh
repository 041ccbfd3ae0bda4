#!/bin/sh
# Draws the demo pictures and the glyph pictures of the missing-character
# table. The results are checked in; run this only to change them.
# Needs ImageMagick and the WenQuanYi Micro Hei font.
set -eu
cd "$(dirname "$0")"
FONT=${FONT:-/usr/share/fonts/truetype/wqy/wqy-microhei.ttc}

# A glyph the code page lacks, drawn as a narrow left part beside a right
# part, the way such characters are built: glyph FILE LEFT RIGHT.
glyph() {
  convert -background white -fill black -font "$FONT" \
    \( -pointsize 40 label:"$2" -trim -resize 14x40! \) \
    \( -pointsize 40 label:"$3" -trim -resize 26x40! \) \
    -gravity center +append -bordercolor white -border 4x2 \
    -resize 24x24! +repage -colors 16 -transparent white "qz/$1"
}
glyph li.gif 口 栗
glyph lai.gif 口 厲

# A lotus: petals round a centre.
convert -size 96x72 xc:white \
  -fill '#e89ab0' -stroke '#a0405a' -strokewidth 1 \
  -draw 'ellipse 48,40 10,26 0,360' \
  -draw 'rotate 0 ellipse 30,46 8,22 0,360' \
  -draw 'ellipse 66,46 8,22 0,360' \
  -draw 'ellipse 18,54 7,16 0,360' \
  -draw 'ellipse 78,54 7,16 0,360' \
  -fill '#4f8f4f' -stroke '#2f5f2f' -draw 'ellipse 48,66 40,5 0,360' \
  -fill '#f2c94c' -stroke none -draw 'circle 48,44 48,49' \
  -colors 32 -transparent white demo/images/lotus.gif

# A wheel of the teaching: eight spokes in a rim.
convert -size 72x72 xc:white -fill none -stroke '#8a5a00' -strokewidth 4 \
  -draw 'circle 36,36 36,6' -strokewidth 3 \
  -draw 'line 36,8 36,64' -draw 'line 8,36 64,36' \
  -draw 'line 16,16 56,56' -draw 'line 56,16 16,56' \
  -fill '#d4a017' -draw 'circle 36,36 36,28' \
  -type truecolor BMP3:demo/images/wheel.bmp
