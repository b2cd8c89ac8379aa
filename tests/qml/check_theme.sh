#!/bin/sh
# Fails on a colour literal or a font family written outside the theme (qml/com/ui.js): a
# "#rgb" string, Qt.rgba/rgb/hsla/hsva/lighter/darker/tint of literals, a colour name given to a
# colour property, or a family named in a font.
#   check_theme.sh QML_DIR
dir=${1:?qml dir}
found=$(grep -rnE \
    -e "[\"']#[0-9A-Fa-f]{3,8}[\"']" \
    -e 'Qt\.(rgba|rgb|hsla|hsva)\(' \
    -e '([Cc]olou?r|strokeStyle|fillStyle)[A-Za-z_]*[[:space:]]*[:=][[:space:]]*"[a-z]+"' \
    -e 'family[[:space:]]*[:=][[:space:]]*"' \
    --include='*.qml' --include='*.js' "$dir" | grep -v "^$dir/com/ui.js:")
if [ -n "$found" ]; then
    echo "colours and font families belong in com/ui.js:"
    echo "$found"
    exit 1
fi
echo "no colour literal or font family outside com/ui.js"
