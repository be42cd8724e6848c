#!/usr/bin/env bash
# Installs the Debian package on a clean Debian 12 in a chroot made with
# debootstrap, as a user would (apt install ./zelvostudio_*.deb), then, as a
# plain user inside it: adds a local account with zelvo-service, starts the
# installed zelvostudio under Xvfb, logs in through the login window and
# aligns a transcript to a spoken recording through the start window's
# "我有视频+字幕稿" card, and checks that the job was charged. Needs root and
# Debian's mirror; takes some minutes (the chroot is kept for the next run).
#   sudo scripts/check-package.sh [DEB] [CHROOT]
# DEB defaults to build-deb/zelvostudio_*.deb (made by scripts/package.sh when
# missing), CHROOT to build-chroot/. MIRROR names another Debian mirror. The
# last screenshot is left in CHROOT/../check-package.png.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MIRROR="${MIRROR:-http://deb.debian.org/debian}"
[ "$(id -u)" -eq 0 ] || { echo "check-package: run as root (debootstrap, chroot)" >&2; exit 2; }

DEB="${1:-}"
if [ -z "$DEB" ]; then
  shopt -s nullglob
  debs=("$ROOT"/build-deb/zelvostudio_*.deb)
  shopt -u nullglob
  [ ${#debs[@]} -gt 0 ] || bash "$ROOT/scripts/package.sh"
  debs=("$ROOT"/build-deb/zelvostudio_*.deb)
  DEB="${debs[-1]}"
fi
DEB="$(cd "$(dirname "$DEB")" && pwd)/$(basename "$DEB")"
CHROOT="$(mkdir -p "${2:-$ROOT/build-chroot}" && cd "${2:-$ROOT/build-chroot}" && pwd)"
SHOT="$(dirname "$CHROOT")/check-package.png"

step() { echo "== $*"; }
fail() { echo "check-package: $*" >&2; exit 1; }

if [ ! -x "$CHROOT/usr/bin/apt-get" ]; then
  step "debootstrap bookworm into $CHROOT"
  command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap
  debootstrap --variant=minbase bookworm "$CHROOT" "$MIRROR"
fi

MOUNTS=()
cleanup() {
  local i
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do umount -l "${MOUNTS[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
mount_in() { # TYPE SOURCE TARGET
  mountpoint -q "$CHROOT$3" && return 0
  mkdir -p "$CHROOT$3"
  mount -t "$1" "$2" "$CHROOT$3"
  MOUNTS+=("$CHROOT$3")
}
mount_in proc proc /proc
mount_in tmpfs tmpfs /dev/shm
mount_in devpts devpts /dev/pts
cp /etc/resolv.conf "$CHROOT/etc/resolv.conf"
cat >"$CHROOT/etc/apt/sources.list" <<SOURCES
deb $MIRROR bookworm main
deb $MIRROR bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
in_chroot() { chroot "$CHROOT" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }

step "apt install ./$(basename "$DEB") (what its Depends pull in, nothing else)"
in_chroot dpkg -r zelvostudio >/dev/null 2>&1 || true
cp "$DEB" "$CHROOT/tmp/"
in_chroot apt-get update -qq
in_chroot apt install -y --no-install-recommends "/tmp/$(basename "$DEB")"
in_chroot dpkg -s zelvostudio | grep -E '^(Status|Version)'
missing="$(in_chroot ldd /usr/bin/zelvostudio /usr/bin/zelvo-service /usr/libexec/zelvostudio/softupdate | grep 'not found' || true)"
[ -z "$missing" ] || fail "libraries missing after the install: $missing"
for data in /usr/share/pocketsphinx/model/en-us /usr/lib/x86_64-linux-gnu/espeak-ng-data /usr/bin/ffmpeg \
            /usr/share/fonts/truetype/wqy/wqy-microhei.ttc; do
  in_chroot test -e "$data" || fail "$data is missing after the install"
done

# A user of the machine; the account tool and the program run as that user.
in_chroot id zelvo >/dev/null 2>&1 || in_chroot useradd -m -s /bin/bash zelvo
USER_UID="$(in_chroot id -u zelvo)"
as_user() {
  chroot --userspec="$USER_UID:$USER_UID" "$CHROOT" env -i PATH=/usr/bin:/bin HOME=/home/zelvo \
    LANG=C.UTF-8 XDG_RUNTIME_DIR=/tmp/zelvo-run "$@"
}
rm -rf "$CHROOT/home/zelvo/.config/ZelvoStudio" "$CHROOT/home/zelvo/.cache/ZelvoStudio" "$CHROOT/home/zelvo/work"

step "the installed program starts without X (offscreen) and without the test tools"
as_user sh -c 'mkdir -p -m 700 /tmp/zelvo-run && QT_QPA_PLATFORM=offscreen timeout 5 zelvostudio; test $? -eq 124' ||
  fail "the installed zelvostudio did not keep running"

step "test tools (not needed by the program): Xvfb and xdotool"
in_chroot apt-get install -y -qq --no-install-recommends xvfb xauth xdotool >/dev/null

step "a spoken recording and its transcript"
WORK="$CHROOT/home/zelvo/work"
mkdir -p "$WORK"
printf '%s\n' "Good morning and welcome to the course." "Today we talk about the weather." \
  "The sun is shining over the hills." "Thank you for listening." >"$WORK/talk.txt"
TEXT="$(tr '\n' ' ' <"$WORK/talk.txt")"
if command -v espeak-ng >/dev/null; then
  espeak-ng -w "$WORK/speech.wav" "$TEXT"
else
  in_chroot apt-get install -y -qq --no-install-recommends espeak-ng >/dev/null
  in_chroot espeak-ng -w /home/zelvo/work/speech.wav "$TEXT"
fi
in_chroot ffmpeg -loglevel error -y -f lavfi -i color=c=0x204060:s=320x240:r=25 -i /home/zelvo/work/speech.wav \
  -shortest -c:v libx264 -pix_fmt yuv420p -c:a aac /home/zelvo/work/talk.mp4
chown -R "$USER_UID:$USER_UID" "$WORK"

step "an account, then the program: log in and align"
cat >"$WORK/drive.sh" <<'DRIVE'
#!/bin/bash
# Runs inside the chroot as the user: the program under Xvfb, driven by
# clicks and keys at the places of its fixed-size windows.
set -u
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
printf 'alice_2026\n' | zelvo-service user add alice --seconds 3600 || exit 1
before="$(zelvo-service user list | awk '$1 == "alice" {print $2}')"

# A free display: the X socket namespace may be shared with the host.
xpid=""
for d in $(seq 140 180); do
  Xvfb ":$d" -screen 0 1920x1080x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
  xpid=$!
  for _ in $(seq 1 50); do
    DISPLAY=":$d" xdotool getdisplaygeometry >/dev/null 2>&1 && break 2
    kill -0 "$xpid" 2>/dev/null || continue 2
    sleep 0.1
  done
  kill "$xpid"
done
export DISPLAY=":$d" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
shot() { ffmpeg -loglevel error -y -f x11grab -video_size 1920x1080 -i "$DISPLAY" -frames:v 1 "$HOME/work/shot.png"; }

zelvostudio >"$HOME/work/program.log" 2>&1 &
pid=$!
status=1
finish() { shot; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; kill "$xpid"; exit $status; }
window() { # NAME [seconds]: the program's visible window of that title
  local w
  for _ in $(seq 1 $((${2:-20} * 10))); do
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
gone() { # WINDOW: waits until the window is no longer shown
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}
click() { # WINDOW X Y: a click at X,Y within the window
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
  sleep 0.5
}
choose_file() { # DIALOG-TITLE PATH
  local dlg
  dlg="$(window "$1")" || { echo "no dialog $1"; finish; }
  xdotool windowfocus --sync "$dlg"
  xdotool type --delay 10 "$2"
  xdotool key Return
  gone "$dlg" || { echo "the dialog $1 stayed"; finish; }
}

start="$(window 泽沃 30)" || { echo "no start window"; finish; }
echo "start window shown"
sleep 1
click "$start" 435 159             # the usage tip's "确定"
click "$start" 1109 27             # "登录" in the title bar
login="$(window 登录)" || { echo "no login window"; finish; }
xdotool windowfocus --sync "$login"
xdotool type --delay 20 alice
xdotool key Tab
xdotool type --delay 20 alice_2026
click "$login" 109 123             # the window's "登录" button
gone "$login" || { echo "the login window stayed"; finish; }
echo "logged in"
click "$start" 651 267             # "我有视频+字幕稿"
click "$start" 545 282             # the media box
choose_file 打开音视频文件 "$HOME/work/talk.mp4"
click "$start" 545 440             # the transcript box
choose_file 打开文本文件 "$HOME/work/talk.txt"
click "$start" 545 543             # "开始"
for _ in $(seq 1 1200); do
  after="$(zelvo-service user list | awk '$1 == "alice" {print $2}')"
  [ "$after" != "$before" ] && window 工具框 1 >/dev/null && break
  sleep 0.1
done
echo "service time of alice: $before s before, $after s after"
[ "$after" -lt "$before" ] && status=0
sleep 1
finish
DRIVE
chmod 755 "$WORK/drive.sh"
chown "$USER_UID:$USER_UID" "$WORK/drive.sh"
rc=0
as_user /home/zelvo/work/drive.sh || rc=$?
[ -f "$WORK/shot.png" ] && cp "$WORK/shot.png" "$SHOT" && echo "last screenshot: $SHOT"
if [ "$rc" -ne 0 ]; then
  cat "$WORK/program.log" >&2 || true
  fail "the installed program did not log in and align"
fi
echo "check-package: installed on a clean Debian 12, logged in and aligned a transcript"
