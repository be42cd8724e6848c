#!/usr/bin/env bash
# Makes the Debian package from a built tree and checks it as a user would
# meet it: its contents and dependencies, then the package unpacked into a
# scratch root (dpkg -x), from which the program starts under Xvfb and shows
# its start window. Exits non-zero on the first fault.
#   scripts/check-deb.sh [BUILD_DIR]        (default: build)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/zelvo-deb.XXXXXX")"
PROGRAM_PID=""
cleanup() {
  if [ -n "$PROGRAM_PID" ] && kill -0 "$PROGRAM_PID" 2>/dev/null; then
    kill "$PROGRAM_PID" 2>/dev/null || true
  fi
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

fail() { echo "check-deb: $*" >&2; exit 1; }

echo "== making the package"
(cd "$BUILD_DIR" && "${CPACK:-cpack}" -G DEB -B "$SCRATCH/out" >"$SCRATCH/cpack.log" 2>&1) ||
  { cat "$SCRATCH/cpack.log" >&2; fail "cpack failed"; }
DEBS=("$SCRATCH"/out/zelvostudio_*.deb)
[ -f "${DEBS[0]}" ] || fail "no zelvostudio_*.deb made"
DEB="${DEBS[0]}"
echo "$(basename "$DEB"): $(stat -c %s "$DEB") bytes"

echo "== contents"
dpkg-deb -c "$DEB" | awk '{print $6}' | tee "$SCRATCH/contents" | grep -v '/$'
for want in \
    '^\./usr/bin/zelvostudio$' \
    '^\./usr/bin/zelvo-service$' \
    '^\./usr/libexec/zelvostudio/softupdate$' \
    '^\./usr/lib/(.*/)?libzelvoclient\.so\.[0-9]+\.[0-9]+\.[0-9]+$' \
    '^\./usr/include/zelvoclient\.h$' \
    '^\./usr/share/applications/zelvostudio\.desktop$' \
    '^\./usr/share/icons/hicolor/48x48/apps/zelvostudio\.png$' \
    '^\./usr/share/icons/hicolor/256x256/apps/zelvostudio\.png$' \
    '^\./usr/share/icons/hicolor/scalable/apps/zelvostudio\.svg$' \
    '^\./usr/share/man/man1/zelvo-service\.1\.gz$' \
    '^\./usr/share/zelvostudio/泽沃V2\.0使用手册\.pdf$'; do
  grep -Eq "$want" "$SCRATCH/contents" || fail "the package lacks $want"
done
if grep -Eq '^\./usr/bin/(test_|bench_|svg2png)' "$SCRATCH/contents"; then
  fail "the package carries test or build programs"
fi

echo "== dependencies"
DEPENDS="$(dpkg-deb -f "$DEB" Depends)"
echo "$DEPENDS"
for want in libqt5widgets5 libavformat libsdl1.2debian libsodium libpocketsphinx libespeak-ng1 \
            ffmpeg pocketsphinx-en-us espeak-ng-data fonts-wqy-microhei; do
  grep -q "$want" <<<"$DEPENDS" || fail "Depends lacks $want"
done

if command -v desktop-file-validate >/dev/null; then
  dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/applications/zelvostudio.desktop >"$SCRATCH/zelvostudio.desktop"
  desktop-file-validate "$SCRATCH/zelvostudio.desktop" || fail "the menu entry does not validate"
fi

echo "== unpacked into a scratch root"
ROOTFS="$SCRATCH/root"
dpkg -x "$DEB" "$ROOTFS"
PROGRAM="$ROOTFS/usr/bin/zelvostudio"
# The unpacked program must take its library from the scratch root, not
# from the build folder it was made in.
LIB_LINE="$(ldd "$PROGRAM" | grep libzelvoclient || true)"
echo "$LIB_LINE"
case "$LIB_LINE" in
  *"$ROOTFS/"*) ;;
  *) fail "the unpacked program does not find libzelvoclient in its own tree" ;;
esac
if readelf -d "$PROGRAM" | grep -E 'R(UN)?PATH' | grep -q "$BUILD_DIR"; then
  fail "the unpacked program still points at the build folder"
fi
USAGE="$("$ROOTFS/usr/bin/zelvo-service" --help 2>&1 || true)"
grep -q "zelvo-service user add" <<<"$USAGE" || fail "the unpacked zelvo-service does not print its usage"

echo "== the unpacked program under Xvfb"
HOMEDIR="$SCRATCH/home"
mkdir -p "$HOMEDIR/config" "$HOMEDIR/cache" "$HOMEDIR/data" "$HOMEDIR/runtime"
chmod 700 "$HOMEDIR/runtime"
cat >"$SCRATCH/start.sh" <<'INNER'
set -u
"$PROGRAM" >"$SCRATCH/program.log" 2>&1 &
pid=$!
echo "$pid" >"$SCRATCH/program.pid"
found=""
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  for win in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    if [ "$(xdotool getwindowname "$win")" = "泽沃" ]; then found="$win"; break 2; fi
  done
  sleep 0.1
done
status=1
if [ -n "$found" ]; then
  eval "$(xdotool getwindowgeometry --shell "$found")"
  echo "start window $found: ${WIDTH}x${HEIGHT}"
  [ "$WIDTH" = 1280 ] && [ "$HEIGHT" = 720 ] && status=0
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $status
INNER
env -i PATH="$PATH" HOME="$HOMEDIR" LANG=C.UTF-8 \
    APPDATA="$HOMEDIR/config" XDG_CONFIG_HOME="$HOMEDIR/config" XDG_CACHE_HOME="$HOMEDIR/cache" \
    XDG_DATA_HOME="$HOMEDIR/data" XDG_RUNTIME_DIR="$HOMEDIR/runtime" \
    QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy ZELVO_PRODUCT_HOST=127.0.0.1:9 \
    PROGRAM="$PROGRAM" SCRATCH="$SCRATCH" \
    xvfb-run -a -s '-screen 0 1920x1080x24' bash "$SCRATCH/start.sh" ||
  { cat "$SCRATCH/program.log" >&2; fail "the unpacked program showed no start window"; }
PROGRAM_PID=""
echo "check-deb: the package is whole and its program starts"
