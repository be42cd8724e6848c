#!/usr/bin/env bash
# Makes the pictures of the README (docs/*.png) from the real program under a
# fresh X server: a local account, a short lecture clip it makes itself (a
# test picture with speech from espeak-ng) and its transcript, then the start
# window, the job window, the editor with the project, the account pop-up
# and the batch window, driven with xdotool as a user would.
# Usage: scripts/screenshots.sh [output folder, default docs]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="${BUILD_DIR:-$ROOT/build}/bin"
OUT="$(realpath -m "${1:-$ROOT/docs}")"

if [ "${ZELVO_SHOTS_INSIDE:-}" != 1 ]; then
  for tool in xvfb-run xdotool xwd ffmpeg espeak-ng; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 1; }
  done
  [ -x "$BIN/zelvostudio" ] || { echo "screenshots: build the program first ($BIN/zelvostudio)" >&2; exit 1; }
  mkdir -p "$OUT"
  ZELVO_SHOTS_INSIDE=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$OUT"
fi

WORK="$(mktemp -d)"
PROGRAM_PID=""
cleanup() {
  if [ -n "$PROGRAM_PID" ]; then kill "$PROGRAM_PID" 2>/dev/null; sleep 1; kill -9 "$PROGRAM_PID" 2>/dev/null; fi || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A user of its own: settings, store, cache and runtime folder in WORK.
export APPDATA="$WORK/appdata" XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/runtime"
export QT_QPA_PLATFORM=xcb
mkdir -p "$APPDATA/ZelvoStudio" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[BaseSet]\nShowSystemTip=0\n' > "$APPDATA/ZelvoStudio/Config.ini"
echo "demo2026" | "$BIN/zelvo-service" user add demo >/dev/null

# The lecture: a transcript, its speech and a moving test picture.
MEDIA="$WORK/lectures"
mkdir -p "$MEDIA"
cat > "$MEDIA/lesson.txt" <<'EOF'
Welcome to the first lesson of this course.
Today we talk about how a subtitle studio works.
First the program turns the sound into a small wave file.
Then it lines up every sentence of the transcript with the speech.
You can check each line in the table and fix its times on the waveform.
Drag a block to move a subtitle, or drag its edges to change its times.
Click a row, and the player jumps to the start of that line.
Lines that overlap are shown in red, and one button sorts them out.
The tool bar zooms the waveform in and out.
Save the project, and it waits for you on the start page.
When you are happy, export the subtitles and share them.
That is all for today, thank you for watching.
EOF
espeak-ng -v en-us -s 150 -w "$WORK/speech.wav" -f "$MEDIA/lesson.txt"
ffmpeg -v error -y -f lavfi -i "testsrc2=size=960x540:rate=25" -i "$WORK/speech.wav" -shortest \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$MEDIA/lesson.mp4"
cp "$MEDIA/lesson.mp4" "$MEDIA/lesson-2.mp4"
cp "$MEDIA/lesson.txt" "$MEDIA/lesson-2.txt"

# The start window stands in the middle of the 1920 x 1080 screen: its
# left top corner is (320, 180), so a point (x, y) of the window is at
# (320 + x, 180 + y) on the screen.
click() { xdotool mousemove $((320 + $1)) $((180 + $2)) click 1; }
visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
wait_for() { # wait_for TEXT: until a window of that title shows (20 s at most)
  for _ in $(seq 200); do visible "$1" && { sleep 0.3; return 0; }; sleep 0.1; done
  echo "screenshots: no window \"$1\"" >&2; exit 1
}
wait_gone() {
  for _ in $(seq 200); do visible "$1" || return 0; sleep 0.1; done
  echo "screenshots: window \"$1\" stays" >&2; exit 1
}
pick_file() { # pick_file CAPTION PATH...: answers the file dialog of that caption
  wait_for "$1"
  shift
  local names=""
  for p in "$@"; do names="$names\"$p\" "; done
  [ $# -eq 1 ] && names="$1"
  xdotool type --delay 5 "$names"
  xdotool key Return
  sleep 0.5
}
# The sum of the red, green and blue of one pixel of a picture.
pixel_sum() {
  ffmpeg -v error -i "$1" -vf "crop=1:1:$2:$3" -f rawvideo -pix_fmt rgb24 - | od -An -tu1 |
    awk '{ print $1 + $2 + $3 }'
}
# grab PNG: the program's window as the screen shows it.
grab() {
  xwd -root -silent > "$WORK/screen.xwd"
  ffmpeg -v error -y -i "$WORK/screen.xwd" -vf crop=1280:720:320:180 "$1"
}
# shot NAME [WINDOW TITLE]: the program's 1280 x 720 window as the screen
# shows it, with the pop-up of that title laid over it as the X server draws
# it (a window of its own).
shot() {
  local name="$1" png="$OUT/$1.png" raw="$WORK/$1-raw.png"
  [ -n "${KEEP_RAW:-}" ] || grab "$raw"
  if [ $# -gt 1 ]; then
    local id geo x y
    id="$(xdotool search --onlyvisible --name "$2" | head -1)"
    geo="$(xdotool getwindowgeometry "$id" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')"
    x=$(( ${geo% *} - 320 )); y=$(( ${geo#* } - 180 ))
    xwd -id "$id" -silent > "$WORK/popup.xwd"
    ffmpeg -v error -y -i "$raw" -i "$WORK/popup.xwd" -filter_complex "overlay=$x:$y" "$WORK/$1-with.png"
    mv "$WORK/$1-with.png" "$raw"
  fi
  # A palette of 256 colours keeps each picture at a few hundred kB.
  ffmpeg -v error -y -i "$raw" -vf "split[a][b];[a]palettegen=max_colors=256[p];[b][p]paletteuse=dither=none" \
    -compression_level 9 "$png"
  echo "screenshots: $png ($(du -k "$png" | cut -f1) kB)"
}

"$BIN/zelvostudio" > "$WORK/program.log" 2>&1 &
PROGRAM_PID=$!
disown "$PROGRAM_PID"
wait_for '^泽沃$'

# Log in with the local account.
click 1110 27
wait_for '^登录$'
click 640 308; xdotool type --delay 20 demo
click 640 342; xdotool type --delay 20 demo2026
click 595 410
wait_gone '^登录$'

# "我有视频+字幕稿": the lecture and its transcript, then "开始".
click 651 290
sleep 0.5
click 545 285
pick_file '^打开音视频文件$' "$MEDIA/lesson.mp4"
click 545 440
pick_file '^打开字幕稿$|^打开文本文件$|字幕' "$MEDIA/lesson.txt"
click 545 543
# The job window dims the editor while the job runs. The screen is read as
# fast as it can be while the job runs; the picture kept is the last one
# with the waveform dimmed, and of those preferably one with the progress
# bar begun.
for i in $(seq -w 80); do xwd -root -silent > "$WORK/frame-$i.xwd"; done
seen=""
for f in "$WORK"/frame-*.xwd; do
  ffmpeg -v error -y -i "$f" -vf crop=1280:720:320:180 "${f%.xwd}.png"
  [ "$(pixel_sum "${f%.xwd}.png" 100 640)" -lt 60 ] || continue
  # The bar's first pixels turn blue once the job has made progress.
  if [ "$(pixel_sum "${f%.xwd}.png" 290 470)" -gt 450 ] || [ -z "$seen" ]; then
    seen="${f%.xwd}.png"
  fi
done
[ -n "$seen" ] || { echo "screenshots: the job window did not show" >&2; exit 1; }
cp "$seen" "$WORK/job-raw.png"
KEEP_RAW=1 shot job
wait_for '^工具框$' # the zoom tool bar shows when the job is done

# The editor: play a few seconds, then pause.
sleep 0.5
click 25 473
sleep 3.2
click 25 473
sleep 0.8
shot editor

# The account pop-up under the person button.
click 1068 27
wait_for '^PersonTipWidget$'
shot account '^PersonTipWidget$'
click 800 27 # outside the pop-up, on the title bar
wait_gone '^PersonTipWidget$'

# "保存工程", then close the editor: the start window lists the project.
click 551 27
pick_file '^保存工程$' "$MEDIA/lesson.zvlx"
sleep 1
click 1258 27
sleep 1 # "您正在关闭当前工程，请确认在关闭前是否保存？"
click 696 363 # "保存"
wait_gone '^工具框$'
sleep 1
click 455 88 # "返回" to the task cards
sleep 0.5
shot start

# The batch window with two lectures (their transcripts found beside them).
click 1026 27
wait_for '^批量任务管理$'
click 869 128 # "自动添加同名文本文件"
click 375 195 # "添加媒体文件"
pick_file '^打开音视频文件$' "$MEDIA/lesson.mp4" "$MEDIA/lesson-2.mp4"
sleep 0.5
shot batch '^批量任务管理$'

