#!/bin/bash
# Makes the small seed corpus of the fuzz targets (tests/fuzz):
#   scripts/fuzz-seeds.sh OUTDIR [BINDIR]
# OUTDIR/<target>/ receives the seeds of each target. With BINDIR (the
# folder of the fuzz programs) every target is then run over its seeds once.
set -euo pipefail
out="${1:?usage: fuzz-seeds.sh OUTDIR [BINDIR]}"
bin="${2:-}"
rm -rf "$out"
mkdir -p "$out"/{fuzz_srtfile,fuzz_transcript,fuzz_projectfile,fuzz_projectlist,fuzz_wavfile,fuzz_servicewav}

# GB18030 bytes of a text given in UTF-8.
gb() { printf '%s' "$1" | iconv -f UTF-8 -t GB18030; }

s="$out/fuzz_srtfile"
printf '1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\nlines\r\n' > "$s/crlf.srt"
printf '1,7\n00:00:01,000 --> 00:00:02,500\n%s\n\n2,8\n00:01:02,345 --> 00:01:03,000\nB\n\n' "$(gb 你好)" > "$s/service.txt"
printf '1\r00:00:01,000 --> 00:00:02,000\rA\r\r' > "$s/cr-only.srt"
printf '\xff\xfe1\0\r\0\n\x000\x000\x00:\x000\x000\x00:\x000\x001\x00,\x000\x000\x000\x00 \x00-\x00-\x00>\x00 \x000\x000\x00:\x000\x000\x00:\x000\x002\x00,\x000\x000\x000\x00\r\x00\n\x00`O}Y\r\x00\n\x00' > "$s/utf16le.srt"
printf '%s\r\n\r\nsecond line\nlast' "$(gb 第一行)" > "$s/lines.txt"
printf '\xef\xbb\xbf\xe4\xbd\xa0\xe5\xa5\xbd\n' > "$s/utf8-bom.txt"
printf '1\n00:00:01.5 --> 00:00\n\n\n2\n99:99:99,9999 -> x\ntext' > "$s/odd-times.srt"

s="$out/fuzz_transcript"
printf '%s\n\n  second line  \r\n%s' "$(gb 第一行)" "$(gb 第三行)" > "$s/plain.txt"
printf '\xef\xbb\xbf%s\n' "标记 line" > "$s/utf8-bom.txt"
printf '1\r\n00:00:01,000 --> 00:00:02,000\r\n%s\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\ntwo\r\nlines\r\n' "$(gb 你好)" > "$s/srt.srt"
printf 'one\rtwo\r\rfour\r' > "$s/cr-only.txt"

s="$out/fuzz_projectfile"
cat > "$s/project.zvlx" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Project>
    <BaseSetting>
        <CurrentPlayPos>3723.46</CurrentPlayPos>
        <TotalTime>5400</TotalTime>
        <TimeScaleValue>1.25</TimeScaleValue>
        <PlaySpeed>0</PlaySpeed>
        <Volume>64</Volume>
    </BaseSetting>
    <ReferenceFile>
        <MultimediaFile>/media/课程/第一讲.mp4</MultimediaFile>
        <WavFilePath>/cache/第一讲.mp4.wav</WavFilePath>
        <ExportSrtFilePath></ExportSrtFilePath>
    </ReferenceFile>
    <SrtListData>
        <srtitem>
            <begintime>00:00:01,000</begintime>
            <endtime>00:00:02,500</endtime>
            <text>  你好 &amp; &lt;世界&gt;</text>
            <tagcolor>212,49,49</tagcolor>
        </srtitem>
        <!-- a comment -->
        <item><text><![CDATA[x <y>]]></text><tagcolor>1,2</tagcolor></item>
    </SrtListData>
</Project>
XML
printf '<Other><BaseSetting><Volume>nan</Volume><TotalTime>-1e9</TotalTime></BaseSetting></Other>' > "$s/numbers.zvlx"

s="$out/fuzz_projectlist"
cat > "$s/Prolist.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<ProList>
    <projectitem>
        <name>第一讲</name>
        <state>1</state>
        <path>/media/课程/第一讲.mp4.zvlx</path>
    </projectitem>
    <projectitem>
        <name> b </name>
        <state>01</state>
        <path>/b.zvlx</path>
    </projectitem>
</ProList>
XML
printf '<!DOCTYPE l [<!ENTITY a "x">]><ProList><projectitem><name>&a;&a;</name></projectitem></ProList>' > "$s/entity.xml"

# WAVs: tiny ones from the converter, and hand-made chunk lists.
wav() { ffmpeg -v error -nostdin -y -f lavfi -i "sine=frequency=440:duration=0.04:sample_rate=$1" "${@:3}" "$2"; }
for s in "$out/fuzz_wavfile" "$out/fuzz_servicewav"; do
  wav 16000 "$s/service.wav" -ac 1 -c:a pcm_s16le
  wav 8000 "$s/stereo8k.wav" -ac 2 -c:a pcm_u8
  wav 16000 "$s/bare.wav" -ac 1 -c:a pcm_s16le -bitexact -map_metadata -1
  wav 16000 "$s/float.wav" -ac 1 -c:a pcm_f32le
  # RIFF, fmt (16 kHz mono 16-bit), fact, an odd chunk with its pad byte, data.
  printf 'RIFF\x3a\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\x3e\x00\x00\x00\x7d\x00\x00\x02\x00\x10\x00fact\x04\x00\x00\x00abcdjunk\x03\x00\x00\x00xyz\x00data\x04\x00\x00\x00\x01\x00\x02\x00' > "$s/chunks.wav"
  # RIFX, the same big-endian.
  printf 'RIFX\x00\x00\x00\x2cWAVEfmt \x00\x00\x00\x10\x00\x01\x00\x01\x00\x00\x3e\x80\x00\x00\x7d\x00\x00\x02\x00\x10data\x00\x00\x00\x04\x00\x01\x00\x02' > "$s/rifx.wav"
done

count=$(find "$out" -type f | wc -l)
echo "seeds: $count files in $out"

if [ -n "$bin" ]; then
  failed=0
  for dir in "$out"/*/; do
    target=$(basename "$dir")
    if ! "$bin/$target" "$dir"; then
      echo "$target: FAILED on its seeds"
      failed=$((failed + 1))
    fi
  done
  total=$(ls -d "$out"/*/ | wc -l)
  echo "$((total - failed)) passed, $failed failed"
  [ "$failed" -eq 0 ]
fi
