#!/bin/bash
# Faults of the real-speech alignment cases over several seeds, per kind and
# language, with the median and 95th percentile of each case.
#   scripts/realspeech-seeds.sh [build dir] [first seed] [last seed]
# ZELVO_TEST_VOICE (e.g. pitch:-300, tempo:0.85, pitch:300,tempo:1.2) changes
# the voice of every prompt, for speakers unlike those of the prompts.
set -u
build=${1:-build}
first=${2:-0}
last=${3:-9}
bin="$build/tests/test_align_realspeech"
[ -x "$bin" ] || { echo "no $bin: build first" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for seed in $(seq "$first" "$last"); do
    ZELVO_TEST_SEED=$seed ZELVO_TEST_VOICE=${ZELVO_TEST_VOICE:-} QT_QPA_PLATFORM=offscreen "$bin" >"$out/$seed.txt" 2>&1 &
    # At most JOBS seeds at once (five unless set): each builds its cases on
    # eight threads.
    while [ "$(jobs -rp | wc -l)" -ge "${JOBS:-5}" ]; do wait -n; done
done
wait
for seed in $(seq "$first" "$last"); do
    sed -n "s/^QINFO *: TestAlignRealSpeech::realSpeech([^)]*) \([^ ]*\) *median *\([0-9]*\) ms *95th percentile *\([0-9]*\) ms.*faults \([0-9]*\)$/$seed \1 \2 \3 \4/p" "$out/$seed.txt"
done | awk -v voice="${ZELVO_TEST_VOICE:-}" '
BEGIN { if (voice != "") printf "voice %s\n", voice; nk = split("long aside intro unspoken noise run-on music long20", K, " ");
        nl = split("en es fr it mixed", L, " ") }
{ seed=$1; name=$2; kind=name; lang=name; sub(/-[a-z]+$/, "", kind); sub(/^.*-/, "", lang);
  f[kind, lang] += $5; seen[kind, lang] = 1; total += $5; cases++;
  if ($5 > 0) bad[seed] = bad[seed] " " name "(" $5 ")" }
END {
  printf "%-10s", "kind"; for (i = 1; i <= nl; i++) printf "%7s", L[i]; printf "%7s\n", "total";
  for (k = 1; k <= nk; k++) { printf "%-10s", K[k]; s = 0;
    for (i = 1; i <= nl; i++) { if ((K[k], L[i]) in seen) { printf "%7d", f[K[k], L[i]]; s += f[K[k], L[i]] } else printf "%7s", "" }
    printf "%7d\n", s }
  printf "faults %d in %d case runs\n", total, cases;
  for (s = 0; s < 1000; s++) if (s in bad) printf "seed %d:%s\n", s, bad[s] }'
