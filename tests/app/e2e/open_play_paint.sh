#!/usr/bin/env bash
# open_play_paint.sh: the editor end to end as a person opens, hears and paints
# a sound. A 2 s WAV of a 440 Hz sine made with sox is given on the command
# line; the test waits for its load to end (its progress window gone) and
# for its spectrogram (a bright row at the height of
# 440 Hz on the frequency axis the history records), presses Space, waits for
# the sound to play out through SDL's "disk" audio driver, and checks that the
# output's strongest frequency is 440 Hz within a semitone at a level above 0
# and that history.mva holds the "Open" line. Then it sprays a stroke on the
# image with the Dark Spray (its "Draw ..." lines reach the history), quits,
# and replays that history in a fresh run, which must end with the same
# composite (MIRAVOLANTEX_PRINT_COMPOSITE_HASH prints it at quit).
#
#	tests/app/e2e/open_play_paint.sh BINARY SOURCE_DIR
#
# It starts its own X server (xvfb-run -a, 1280x800 in 24 bits; e2e_lib.sh), with a home
# folder of its own per run. The screenshot is left as e2e_open.png in the
# working folder when a check fails; MIRAVOLANTEX_E2E_KEEP=1 keeps every file
# the test made.
e2e_tools="sox"
e2e_shot=e2e_open.png
. "$(dirname "$0")/e2e_lib.sh"
export MIRAVOLANTEX_PRINT_COMPOSITE_HASH=1

tone=$tmp/tone.wav
sox -n -r 44100 -c 1 -b 16 "$tone" synth 2 sine 440 vol 0.5

#==== Open: the spectrogram of the tone ====
start first "$tone"
# read on the loader's thread behind a progress window, whose title bar
# would pass for a bright row
wait_loaded "the tone"

# The image area lies inside a frame in palette colour 2 (image_frame)
top="" bottom="" bright_y=""
for _ in $(seq 1 120); do
	image_frame_shot "before showing the spectrogram" || continue
	# the brightest pixel of the middle column inside the image, when it stands out
	read -r by bv <<< "$(column $((W / 2)) "$top" $((bottom - 1)) | sort -k2,2n | tail -n 1 | awk '{ print $1, $2 }')"
	if [ "${bv:-0}" -gt 300 ]; then
		bright_y=$by
		break
	fi
done
bar=$((top - 102))	# the image area starts at WAVEFORM_H + 47 = 102 of the panel
[ -n "$bright_y" ] || fail "no bright row in the image area (column $((W / 2)), rows ${top:-?} to ${bottom:-?}) within 60 s"
grep -q "^Open \"$tone\"\$" "$hist" || fail "history.mva has no line Open \"$tone\""

# The row of 440 Hz on the analysis axis: rows run from fmax at the top to
# fmin at the bottom, logarithmic in frequency (base 2, the default)
read -r fmin fmax <<< "$(sed -n 's/^Analysis frequency range \([0-9.]*\) Hz - \([0-9.]*\) Hz$/\1 \2/p' "$hist" | tail -n 1)"
[ -n "$fmin" ] || fail "history.mva has no \"Analysis frequency range\" line"
rows=$((bottom - top))
read -r want_y semitone <<< "$(awk -v a="$fmin" -v b="$fmax" -v t="$top" -v n="$rows" 'BEGIN {
	span = log(b / a); rel = log(440 / a) / span
	printf "%.1f %.1f\n", t + (1 - rel) * (n - 1), (n - 1) * log(2) / 12 / span + 1 }')"
awk -v y="$bright_y" -v w="$want_y" -v s="$semitone" 'BEGIN { d = y - w; exit !(d <= s && d >= -s) }' ||
	fail "the bright row is at y = $bright_y, the 440 Hz row at y = $want_y (a semitone is $semitone rows)"

#==== Play: the output's main frequency ====
xdotool windowfocus --sync "$wid" 2> /dev/null || true
xdotool mousemove $((X + W / 2)) $((Y + H / 2))
xdotool key space

raw=$tmp/first/audio.raw
rate=$(sed -n 's/^Audio output: .*, \([0-9]*\) Hz, .*/\1/p' "$tmp/first/out.txt" | tail -n 1)
[ -n "$rate" ] || rate=44100
# The sound starts once the live noise bank is built, which takes a while
# under the sanitizers: one second of it after the silence before it, in mono
played=0
for _ in $(seq 1 120); do
	sleep 0.5
	[ -s "$raw" ] || continue
	sox -t raw -e floating-point -b 32 -r "$rate" -c 2 "$raw" -c 1 "$tmp/played.wav" silence 1 0.01 0.05% trim 0 1 2> /dev/null || continue
	len=$(soxi -D "$tmp/played.wav" 2> /dev/null || echo 0)
	if awk -v l="$len" 'BEGIN { exit !(l >= 0.99) }'; then
		played=1
		break
	fi
done
[ $played = 1 ] || fail "no second of sound in the disk output $raw within 60 s of pressing Space"
level=$(sox "$tmp/played.wav" -n stat 2>&1 | sed -n 's/^RMS *amplitude: *//p')
awk -v l="${level:-0}" 'BEGIN { exit !(l > 0.001) }' || fail "the sound played is silent (RMS $level)"
# The strongest frequency between 200 and 800 Hz, by the Goertzel recurrence every 2 Hz
peak=$(sox "$tmp/played.wav" -t dat - 2> /dev/null | awk -v r="$rate" '
	!/^;/ { x[n++] = $2 }
	END {
		best = 0; bf = 0
		for (f = 200; f <= 800; f += 2) {
			c = 2 * cos(2 * 3.14159265358979 * f / r); s1 = 0; s2 = 0
			for (i = 0; i < n; i++) { s0 = x[i] + c * s1 - s2; s2 = s1; s1 = s0 }
			p = s1 * s1 + s2 * s2 - c * s1 * s2
			if (p > best) { best = p; bf = f }
		}
		print bf
	}')
awk -v f="${peak:-0}" 'BEGIN { exit !(f >= 440 / 1.0595 && f <= 440 * 1.0595) }' ||
	fail "the sound played peaks at ${peak:-?} Hz, not 440 Hz within a semitone"

#==== Paint: a Dark Spray stroke ====
geometry
# the Dark Spray button (control 17) at (8, 254) of the panel, its hit centre
# 18 pixels in; the panel starts below the in-window menu bar, if any
xdotool mousemove $((X + 26)) $((Y + bar + 272))
sleep 0.2
xdotool click 1
sleep 0.5
sx=$((X + W / 3)) sy=$((Y + top + rows / 3))	# in the image, away from the tone's row
xdotool mousemove "$sx" "$sy"
sleep 0.2
xdotool mousedown 1
for i in $(seq 1 15); do
	xdotool mousemove $((sx + 12 * i)) $((sy + 3 * i))
	sleep 0.05
done
xdotool mouseup 1
draws=0
for _ in $(seq 1 40); do
	sleep 0.5
	draws=$(grep -c '^Draw ' "$hist" || true)
	[ "$draws" -gt 0 ] && break
done
[ "$draws" -gt 0 ] || fail "no \"Draw ...\" line reached history.mva after the spray stroke"
sleep 1
quit
hash1=$(composite_hash first)
[ -n "$hash1" ] || fail "no composite hash printed at quit"

#==== Replay: the history in a fresh run ====
cp "$hist" "$tmp/replay.mva"
start replay "$tmp/replay.mva"
for _ in $(seq 1 60); do
	sleep 0.5
	grep -q '^Draw ' "$(history_of replay)" 2> /dev/null && break
done
sleep 2
quit
hash2=$(composite_hash replay)
[ "$hash1" = "$hash2" ] || fail "the replayed history gives composite $hash2, the session gave $hash1"

echo "PASS: spectrogram row at 440 Hz, played at $peak Hz (RMS $level), $draws Draw lines, replay composite $hash2"
