#!/usr/bin/env bash
# Draws the suite's icons (ours) with ImageMagick into icon/. Run by hand after a change; the
# PNG and ICO files are committed and compiled in through icons.qrc (":/icon/<name>").
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/icon"
SIZE=48
FONT=DejaVu-Sans-Bold
MONO=DejaVu-Sans-Mono-Bold

canvas() { convert -size ${SIZE}x${SIZE} xc:none "$@"; }
tile() {  # tile COLOUR: a rounded tile as the base of the launcher icons, in TILE
  TILE=(-fill "$1" -stroke '#203040' -strokewidth 1 -draw "roundrectangle 2,2 45,45 8,8")
}
WINDOWS=()
window() {  # window X0 Y0 X1 Y1 FILL: appends a small window with a title bar to WINDOWS
  WINDOWS+=(-fill "$5" -stroke '#203040' -strokewidth 1 -draw "rectangle $1,$2 $3,$4"
            -fill '#3a6ea5' -draw "rectangle $1,$2 $3,$(( $2 + 5 ))")
}

# Launcher tools
tile '#1e2a36'; canvas "${TILE[@]}" -fill '#6cf06c' -stroke none -font $MONO -pointsize 22 \
  -draw "text 8,31 '>_'" Main_Term.png
tile '#f4f4ee'; canvas "${TILE[@]}" -stroke '#506070' -strokewidth 2 \
  -draw "line 10,12 38,12" -draw "line 10,19 32,19" -draw "line 14,26 38,26" \
  -draw "line 14,33 30,33" -draw "line 10,40 24,40" -stroke '#c03030' -draw "line 36,30 42,42" Main_Editor.png
tile '#e8f0f8'; canvas "${TILE[@]}" -fill white -stroke '#203040' -strokewidth 2 -draw "circle 24,24 24,8" \
  -stroke '#c03030' -draw "line 24,24 24,12" -stroke '#203040' -draw "line 24,24 33,28" watch.png
tile '#2d5b3a'; canvas "${TILE[@]}" -fill none -stroke '#f0e060' -strokewidth 2 -draw "ellipse 24,24 14,8 0,360" \
  -fill '#f0e060' -draw "circle 24,24 24,20" Main_Watch.png
tile '#101820'; canvas "${TILE[@]}" -stroke '#2f4f4f' -strokewidth 1 \
  -draw "line 6,24 42,24" -draw "line 24,6 24,42" -fill none -stroke '#40e0d0' -strokewidth 2 \
  -draw "bezier 6,24 12,4 18,4 24,24" -draw "bezier 24,24 30,44 36,44 42,24" Main_Scope.png
tile '#f0e8d8'; canvas "${TILE[@]}" -stroke '#505050' -strokewidth 3 -draw "line 14,10 14,38" -draw "line 24,10 24,38" \
  -draw "line 34,10 34,38" -fill '#d07020' -stroke '#203040' -strokewidth 1 \
  -draw "rectangle 10,28 18,33" -draw "rectangle 20,14 28,19" -draw "rectangle 30,22 38,27" Main_Tuner.png
tile '#dde4ea'; canvas "${TILE[@]}" -fill '#708090' -stroke '#203040' -strokewidth 1 \
  -draw "circle 24,24 24,10" -fill '#dde4ea' -draw "circle 24,24 24,18" \
  -fill '#708090' -draw "rectangle 21,6 27,12" -draw "rectangle 21,36 27,42" \
  -draw "rectangle 6,21 12,27" -draw "rectangle 36,21 42,27" Device_Configuration.png
tile '#f6f0dc'; canvas "${TILE[@]}" -fill '#5a8fc0' -stroke '#203040' -strokewidth 1 \
  -draw "rectangle 12,14 36,36" -draw "ellipse 24,36 12,4 0,180" -fill '#8fb8e0' -draw "ellipse 24,14 12,4 0,360" \
  sources.png

# Window arrangement
WINDOWS=(); window 4 4 30 26 white; window 10 12 36 34 white; window 16 20 43 43 white; canvas "${WINDOWS[@]}" cascade.png
WINDOWS=(); window 6 4 42 14 white; window 6 18 42 28 white; window 6 32 42 43 white; canvas "${WINDOWS[@]}" stack.png
WINDOWS=(); window 4 6 30 42 white; canvas "${WINDOWS[@]}" -fill '#1e2a36' -stroke '#203040' -draw "rectangle 32,6 44,42" \
  -fill '#6cf06c' -stroke none -draw "rectangle 34,14 40,16" terminalSide.png
WINDOWS=(); window 4 4 22 22 white; window 26 4 44 22 white; window 4 26 22 44 white; window 26 26 44 44 white; canvas "${WINDOWS[@]}" "window layout.png"

# Launcher and dashboard buttons
canvas -stroke '#404850' -strokewidth 3 -draw "line 8,14 40,14" -draw "line 8,24 40,24" -draw "line 8,34 40,34" \
  -fill '#3a6ea5' -stroke '#203040' -strokewidth 1 -draw "circle 16,14 16,10" -draw "circle 32,24 32,20" \
  -draw "circle 20,34 20,30" Advanced_Settings.png
canvas -fill '#3a6ea5' -stroke '#203040' -strokewidth 1 -draw "circle 24,24 24,3" -fill white -stroke none \
  -font $FONT -pointsize 30 -draw "text 14,35 '?'" Main_Help.png
canvas -fill '#909aa4' -stroke '#203040' -strokewidth 1 -draw "rectangle 4,18 16,30" -draw "rectangle 32,18 44,30" \
  -stroke '#c03030' -strokewidth 4 -draw "line 20,14 28,34" Dev-Disc.png
canvas -fill '#4caf50' -stroke '#203040' -strokewidth 1 -draw "rectangle 4,18 20,30" -draw "rectangle 28,18 44,30" \
  -stroke '#2e7d32' -strokewidth 4 -draw "line 20,24 28,24" Dev-Conn.png
canvas -fill none -stroke '#2e7d32' -strokewidth 4 -draw "arc 8,8 40,40 200,520" \
  -fill '#2e7d32' -stroke none -draw "polygon 30,2 42,12 28,16" reconnect.png
canvas -fill '#d32f2f' -stroke '#7f1010' -strokewidth 1 -draw "polygon 16,3 32,3 45,16 45,32 32,45 16,45 3,32 3,16" \
  -stroke white -strokewidth 5 -draw "line 16,16 32,32" -draw "line 32,16 16,32" Abort.png

# Terminal tool bar
canvas -fill white -stroke '#203040' -strokewidth 1 -draw "rectangle 4,10 36,40" -fill '#3a6ea5' -draw "rectangle 4,10 36,16" \
  -stroke '#2e7d32' -strokewidth 4 -draw "line 44,4 28,20" -fill '#2e7d32' -stroke none -draw "polygon 22,14 22,26 34,26" Redock.png
canvas -fill '#f4f4ee' -stroke '#203040' -strokewidth 1 -draw "roundrectangle 4,4 44,44 6,6" \
  -fill '#203040' -stroke none -font $FONT -pointsize 26 -draw "text 8,36 'Aa'" Auto_Caps.png
canvas -fill none -stroke '#3a6ea5' -strokewidth 4 -draw "arc 8,8 40,40 30,330" \
  -fill '#3a6ea5' -stroke none -draw "polygon 36,4 46,18 30,20" \
  -fill '#203040' -font $FONT -pointsize 16 -draw "text 17,30 'R'" Auto_Repeat.png
arrow() {  # arrow DOWN|UP COLOUR: a thick arrow into or out of the bottom tray, in ARROW
  if [ "$1" = DOWN ]; then ARROW=(-fill "$2" -stroke none -draw "rectangle 19,2 29,18" -draw "polygon 10,18 38,18 24,32")
  else ARROW=(-fill "$2" -stroke none -draw "rectangle 19,16 29,32" -draw "polygon 10,16 38,16 24,2"); fi
}
tray() {  # tray KIND: the sheet (lines of a program) or the grid (an array) at the bottom, in TRAY
  TRAY=(-fill white -stroke '#203040' -strokewidth 1 -draw "rectangle 6,32 42,45")
  if [ "$1" = program ]; then TRAY+=(-stroke '#506070' -draw "line 10,36 36,36" -draw "line 10,41 30,41")
  else TRAY+=(-stroke '#506070' -draw "line 18,32 18,45" -draw "line 30,32 30,45" -draw "line 6,38 42,38"); fi
}
tray program; arrow DOWN '#2e7d32'; canvas "${TRAY[@]}" "${ARROW[@]}" DLProgram.png
tray program; arrow UP '#c06020'; canvas "${TRAY[@]}" "${ARROW[@]}" ULProgram.png
tray array; arrow DOWN '#2e7d32'; canvas "${TRAY[@]}" "${ARROW[@]}" Download_Array.png
tray array; arrow UP '#c06020'; canvas "${TRAY[@]}" "${ARROW[@]}" Upload_Array.png

# Scope tool bar
canvas -fill none -stroke '#3a6ea5' -strokewidth 2 -draw "polyline 4,36 12,20 20,28 28,12 36,24 44,16" \
  -stroke '#c03030' -strokewidth 2 -draw "line 9,17 15,23" -draw "line 15,17 9,23" \
  -draw "line 25,9 31,15" -draw "line 31,9 25,15" -draw "line 33,21 39,27" -draw "line 39,21 33,27" Show_Points.png
canvas -fill none -stroke '#3a6ea5' -strokewidth 2 -draw "bezier 4,30 14,6 24,6 28,24" -draw "bezier 28,24 32,40 40,40 44,28" \
  -stroke '#203040' -strokewidth 1 -draw "line 28,4 28,44" -draw "line 4,24 44,24" \
  -fill '#c03030' -stroke none -draw "circle 28,24 28,20" Trace_Data_Points.png
canvas -fill none -stroke '#203040' -strokewidth 2 -draw "line 24,4 24,44" \
  -fill '#203040' -stroke none -draw "polygon 24,2 17,11 31,11" -draw "polygon 24,46 17,37 31,37" \
  -fill none -stroke '#2e7d32' -strokewidth 2 -draw "bezier 4,24 10,10 16,10 20,24" \
  -stroke '#c06020' -draw "bezier 28,24 34,38 40,38 44,24" Auto_Scale.png
canvas -fill '#f8f8f8' -stroke '#203040' -strokewidth 1 -draw "rectangle 3,3 44,44" \
  -stroke '#203040' -strokewidth 2 -draw "line 14,6 14,42" -draw "line 34,6 34,42" \
  -stroke '#3a6ea5' -draw "line 6,30 42,30" -fill '#203040' -stroke none -draw "polygon 14,44 10,38 18,38" \
  -draw "polygon 34,44 30,38 38,38" Show_Cursors.png
canvas -fill white -stroke '#203040' -strokewidth 1 -draw "rectangle 13,4 35,18" \
  -fill '#909aa4' -draw "roundrectangle 4,16 44,36 4,4" -fill white -draw "rectangle 13,28 35,44" \
  -stroke '#506070' -draw "line 16,33 32,33" -draw "line 16,38 28,38" -fill '#2e7d32' -stroke none \
  -draw "circle 38,22 38,20" document-print-4.png

# The program's own icon: a "T" on a blue tile, several sizes in one ICO.
for size in 16 32 48 64; do
  convert -size 64x64 xc:none -fill '#1d4f7a' -stroke '#0e2a40' -strokewidth 2 \
    -draw "roundrectangle 2,2 61,61 12,12" -fill white -stroke none \
    -draw "rectangle 14,14 50,24" -draw "rectangle 27,14 37,52" -fill '#40e0d0' -draw "circle 48,48 48,43" \
    -resize ${size}x${size} "/tmp/tervo-icon-$size.png"
done
convert /tmp/tervo-icon-16.png /tmp/tervo-icon-32.png /tmp/tervo-icon-48.png /tmp/tervo-icon-64.png TervoSuite.ico
rm -f /tmp/tervo-icon-*.png

# Viewer LEDs (64 x 64, scaled down where shown): a lit green and an unlit red lamp
led() {  # led BODY RIM HIGHLIGHT NAME
  convert -size 64x64 xc:none -fill "$2" -stroke '#203040' -strokewidth 2 -draw "circle 32,32 32,4" \
    -fill "$1" -stroke none -draw "circle 32,32 32,9" -fill "$3" -draw "ellipse 25,23 9,6 0,360" "$4"
}
led '#2ecc40' '#1b7a26' '#c8f7c8' GreenLed-64.png
led '#d62c2c' '#7a1b1b' '#f7c8c8' RedLed-64.png

# Editor tool bars and menus
sheet() {  # sheet: a page with a folded corner and lines of text, in SHEET
  SHEET=(-fill white -stroke '#203040' -strokewidth 1 -draw "polygon 8,3 30,3 40,13 40,45 8,45"
         -fill '#dde4ea' -draw "polygon 30,3 30,13 40,13"
         -stroke '#8090a0' -strokewidth 2 -draw "line 13,20 34,20" -draw "line 13,27 34,27" -draw "line 13,34 28,34")
}
folder() {  # folder: an open folder, in FOLDER
  FOLDER=(-fill '#e0b040' -stroke '#805a10' -strokewidth 1 -draw "polygon 3,12 16,12 20,16 44,16 44,42 3,42"
          -fill '#f4d070' -draw "polygon 8,22 46,22 42,42 3,42")
}
badge() {  # badge COLOUR TEXT: a round badge at the lower right, in BADGE
  BADGE=(-fill "$1" -stroke '#203040' -strokewidth 1 -draw "circle 36,36 36,26"
         -fill white -stroke none -font $FONT -pointsize 16 -draw "text 30,42 '$2'")
}
stack3() {  # stack3: three pages of a project, in STACK
  STACK=(-fill '#dde4ea' -stroke '#203040' -strokewidth 1 -draw "rectangle 14,3 42,33"
         -fill '#eef2f6' -draw "rectangle 9,8 37,38" -fill white -draw "rectangle 4,13 32,43")
}
sheet; badge '#2e7d32' '+'; canvas "${SHEET[@]}" "${BADGE[@]}" New_Program.png
stack3; badge '#2e7d32' '+'; canvas "${STACK[@]}" "${BADGE[@]}" New_Project.png
folder; canvas "${FOLDER[@]}" -stroke '#8090a0' -strokewidth 2 -fill white -draw "rectangle 14,4 30,18" document-open-4.png
folder; stack3; canvas "${FOLDER[@]}" -fill '#eef2f6' -stroke '#203040' -strokewidth 1 -draw "rectangle 16,2 34,18" \
  -draw "rectangle 20,6 38,20" project-open-3.png
canvas -fill '#3a6ea5' -stroke '#203040' -strokewidth 1 -draw "roundrectangle 4,4 44,44 4,4" \
  -fill white -draw "rectangle 12,4 36,20" -fill '#203040' -draw "rectangle 14,28 34,44" Save.png
canvas -fill '#3a6ea5' -stroke '#203040' -strokewidth 1 -draw "roundrectangle 4,4 38,38 4,4" \
  -fill white -draw "rectangle 10,4 32,16" -fill '#203040' -draw "rectangle 12,24 30,38" \
  -fill '#f0c020' -draw "polygon 30,44 46,28 42,24 26,40" document-save-as-3.png
sheet; canvas "${SHEET[@]}" -stroke '#c03030' -strokewidth 4 -draw "line 26,28 42,44" -draw "line 42,28 26,44" document-close-4.png
stack3; canvas "${STACK[@]}" -stroke '#c03030' -strokewidth 4 -draw "line 26,28 42,44" -draw "line 42,28 26,44" \
  project-development-close-all.png
canvas -fill white -stroke '#203040' -strokewidth 1 -draw "rectangle 12,4 36,18" -fill '#909aa4' \
  -draw "roundrectangle 3,16 45,36 3,3" -fill white -draw "rectangle 12,28 36,44" \
  -stroke '#8090a0' -draw "line 16,34 32,34" -draw "line 16,39 28,39" document-print-4.png
canvas -fill none -stroke '#3a6ea5' -strokewidth 5 -draw "arc 10,12 42,44 200,360" \
  -fill '#3a6ea5' -stroke none -draw "polygon 2,26 18,14 18,32" edit-undo-3.png
canvas -fill none -stroke '#3a6ea5' -strokewidth 5 -draw "arc 6,12 38,44 180,340" \
  -fill '#3a6ea5' -stroke none -draw "polygon 46,26 30,14 30,32" edit-redo-3.png
canvas -fill none -stroke '#203040' -strokewidth 3 -draw "circle 14,36 14,30" -draw "circle 34,36 34,30" \
  -draw "line 18,31 36,4" -draw "line 30,31 12,4" edit-cut-3.png
canvas -fill '#eef2f6' -stroke '#203040' -strokewidth 1 -draw "rectangle 4,4 28,34" \
  -fill white -draw "rectangle 18,14 42,44" -stroke '#8090a0' -strokewidth 2 -draw "line 22,24 38,24" \
  -draw "line 22,31 38,31" edit-copy-3.png
canvas -fill '#c08040' -stroke '#603010' -strokewidth 1 -draw "roundrectangle 6,6 40,44 3,3" \
  -fill '#909aa4' -draw "rectangle 15,3 31,11" -fill white -stroke '#203040' -draw "rectangle 16,16 44,45" \
  -stroke '#8090a0' -strokewidth 2 -draw "line 20,26 40,26" -draw "line 20,33 40,33" edit-paste-3.png
sheet; canvas "${SHEET[@]}" -fill '#3a6ea580' -stroke '#3a6ea5' -strokewidth 1 -draw "rectangle 11,17 37,37" edit-select-all-4.png
canvas -fill '#e8f0f8' -stroke '#203040' -strokewidth 3 -draw "circle 19,19 19,6" \
  -stroke '#203040' -strokewidth 6 -draw "line 29,29 43,43" -fill '#c03030' -stroke none \
  -font $FONT -pointsize 14 -draw "text 11,25 'ab'" Find_Replace.png
stack3; arrow DOWN '#2e7d32'; canvas "${STACK[@]}" -fill '#2e7d32' -stroke none -draw "rectangle 31,20 41,34" \
  -draw "polygon 26,34 46,34 36,46" DLProject.png
canvas -fill '#2e7d32' -stroke '#1b4d1f' -strokewidth 1 -draw "polygon 12,6 42,24 12,42" Execute.png
canvas -fill '#d32f2f' -stroke '#7f1010' -strokewidth 1 -draw "roundrectangle 6,6 42,42 4,4" \
  -fill white -stroke none -draw "rectangle 15,15 33,33" Halt_Execution.png

# Tuner tool bar: a step response (solid) and its overlay (dotted) are the theme
response() {  # response COLOUR: a step response curve, in RESPONSE
  RESPONSE=(-fill none -stroke "$1" -strokewidth 2 -draw "polyline 4,38 12,38 14,14 18,10 22,16 26,12 30,14 44,13")
}
overlay() {  # overlay: the same response dotted, in OVERLAY
  OVERLAY=(-fill none -stroke '#c06020' -strokewidth 2
           -draw "stroke-dasharray 3 3 polyline 4,40 12,40 15,20 20,16 24,21 28,18 32,19 44,18")
}
disk() {  # disk: a small disk at the lower right, in DISK
  DISK=(-fill '#3a6ea5' -stroke '#203040' -strokewidth 1 -draw "roundrectangle 26,26 46,46 2,2"
        -fill white -draw "rectangle 30,26 42,33" -fill '#203040' -draw "rectangle 31,38 41,46")
}
canvas -fill '#f8f8f8' -stroke '#203040' -strokewidth 1 -draw "rectangle 3,6 44,42" \
  -stroke '#3a6ea5' -strokewidth 2 -draw "polyline 6,34 14,34 16,16 42,16" \
  -fill '#d07020' -stroke '#203040' -strokewidth 1 -draw "rectangle 8,38 16,44" -draw "rectangle 20,38 28,44" \
  -draw "rectangle 32,38 40,44" Profiler_Setting.png
response '#3a6ea5'; overlay; canvas "${RESPONSE[@]}" "${OVERLAY[@]}" TunerShowOverlay.png
response '#3a6ea5'; overlay; canvas "${RESPONSE[@]}" "${OVERLAY[@]}" -stroke '#2e7d32' -strokewidth 4 \
  -draw "line 28,38 34,44" -draw "line 34,44 45,30" TunerSaveAsOverlay.png
response '#3a6ea5'; disk; canvas "${RESPONSE[@]}" "${DISK[@]}" TunerSavePlotData.png
overlay; disk; canvas "${OVERLAY[@]}" "${DISK[@]}" TunerSaveOverlayData.png
folder; overlay; canvas "${FOLDER[@]}" "${OVERLAY[@]}" TunerLoadData.png
