#!/usr/bin/env bash
# live_to_file.sh: recording what live synthesis plays into a file, end to end,
# as a person does it in the drawn menu bar. A 20 s WAV of a 440 Hz sine is
# opened from the command line; once its spectrogram shows, Options -> Live
# Synthesis is chosen and Space plays; Options -> Save Live Synthesis Output
# to File... asks for a file in the save chooser, which is answered live.wav
# (MIRAVOLANTEX_DIALOG_ANSWER); about 2 s later the same entry, chosen again,
# ends the recording. live.wav must then be a stereo float WAV of about 2 s
# whose strongest frequency is within a semitone of 440 Hz, at a level well
# above silence. The entries' places are those the program prints
# (MIRAVOLANTEX_PRINT_MENU_GEOMETRY).
#
#	tests/app/e2e/live_to_file.sh BINARY SOURCE_DIR
#
# It starts its own X server (xvfb-run -a, 1280x800 in 24 bits; e2e_lib.sh)
# with a home folder of its own. The screenshot is left as e2e_live_to_file.png
# in the working folder when a check fails.
e2e_tools="sox python3"
e2e_shot=e2e_live_to_file.png
. "$(dirname "$0")/e2e_lib.sh"
export MIRAVOLANTEX_PRINT_MENU_GEOMETRY=1

tone=$tmp/tone.wav
# long enough to play on past the recording, however slowly the menus answer
sox -n -r 44100 -c 1 -b 16 "$tone" synth 20 sine 440 vol 0.5
recording=$tmp/live.wav

MIRAVOLANTEX_DIALOG_ANSWER=$recording start main "$tone"
wait_loaded "the tone"	# its progress window takes every click
out=$tmp/main/out.txt

menu_geometry
# Opens a menu by its title and, once its drop-down is drawn, chooses the entry
choose()	# title label
{
	local x0 x1 ex ey ew eh
	read -r x0 x1 <<< "$(title_of "$1")"
	read -r ex ey ew eh <<< "$(entry_of "$2")"
	[ -n "$x0" ] && [ -n "$ex" ] || fail "no printed place for $1 -> $2"
	geometry
	xdotool mousemove $((X + (x0 + x1) / 2)) $((Y + bar / 2))
	sleep 0.3
	click
	# a click the busy program took as none is made again
	local open=""
	local i
	for i in $(seq 1 40); do
		geometry
		shot && [ "$(screen_pixel $((ex + ew - 3)) $((ey + 1)))" = "248,248,248" ] && { open=1; break; }
		kill -0 "$pid" 2> /dev/null || fail "the program ended while waiting for the $1 menu"
		case $i in 10|25) click ;; esac
		sleep 0.3
	done
	[ -n "$open" ] || fail "the $1 menu never opened"
	xdotool mousemove $((X + ex + ew / 2)) $((Y + ey + eh / 2))
	sleep 0.5
	click
	sleep 0.3
	xdotool mousemove $((X + 60)) $((Y + H - 40))
}

#==== The spectrogram, then live synthesis playing ====
top=""
for _ in $(seq 1 120); do
	image_frame_shot "before showing the spectrogram" || continue
	bright=$(column $((120 + (W - 180) / 2)) "$top" "$bottom" | sort -k2,2n | tail -n 1 | awk '{ print $2 }')
	[ "${bright:-0}" -gt 300 ] && break
	top=""
done
[ -n "$top" ] || fail "no spectrogram within 60 s"
sleep 1	# the synthesis settles; the picture stays
# live synthesis is the default of a fresh home; whichever it was, the entry
# toggles it and the mode reached is recorded: chosen again when it went off
choose "Options" "Live Synthesis"
wait_history '^Synthesis \(live\|noise\)$' "the synthesis mode after Live Synthesis"
if [ "$(grep '^Synthesis ' "$hist" | tail -n 1)" != "Synthesis live" ]; then
	modes=$(grep -c '^Synthesis ' "$hist")
	choose "Options" "Live Synthesis"
	for _ in $(seq 1 60); do
		[ "$(grep -c '^Synthesis ' "$hist")" -gt "$modes" ] && break
		sleep 0.5
	done
	[ "$(grep '^Synthesis ' "$hist" | tail -n 1)" = "Synthesis live" ] || fail "live synthesis never came on"
fi
sleep 1
xdotool windowfocus --sync "$wid" 2> /dev/null || true
press space
# The sound starts once the live noise bank is built, which takes seconds on a
# loaded machine: the recording begins once the output is no longer silent
raw=$tmp/main/audio.raw
rate=$(sed -n 's/^Audio output: .*, \([0-9]*\) Hz, .*/\1/p' "$out" | tail -n 1)
for _ in $(seq 1 60); do
	sleep 0.5
	[ -s "$raw" ] || continue
	sox -t raw -e floating-point -b 32 -r "${rate:-44100}" -c 2 "$raw" -c 1 "$tmp/heard.wav" silence 1 0.01 0.05% trim 0 0.1 2> /dev/null || continue
	awk -v l="$(soxi -D "$tmp/heard.wav" 2> /dev/null || echo 0)" 'BEGIN { exit !(l >= 0.09) }' && break
done
sleep 0.5

#==== About 2 s recorded ====
choose "Options" "Save Live Synthesis Output to File..."
for _ in $(seq 1 40); do
	grep -q "^Recording the output to $recording" "$out" && break
	kill -0 "$pid" 2> /dev/null || fail "the program ended while the recording was started"
	sleep 0.25
done
grep -q "^Recording the output to $recording" "$out" || fail "the recording never started"
sleep 2
choose "Options" "Save Live Synthesis Output to File..."
for _ in $(seq 1 40); do
	grep -q "^Recorded [0-9]* frames of the output to $recording" "$out" && break
	sleep 0.25
done
grep -q "^Recorded [0-9]* frames of the output to $recording" "$out" || fail "the recording never ended"
[ -f "$recording" ] || fail "no $recording after the recording ended"
[ -f "$recording.part" ] && fail "the unfinished recording was left beside it"
geometry
shot
quit

#==== What the file holds ====
python3 - "$recording" <<'PY' || fail "$recording is not 2 s of a 440 Hz tone"
import math, struct, sys

data = open(sys.argv[1], "rb").read()
if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
	sys.exit("not a RIFF WAVE file")
# the chunks: fmt gives the layout, data the samples
pos, fmt, samples = 12, None, None
while pos + 8 <= len(data):
	cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
	body = data[pos + 8:pos + 8 + size]
	if cid == b"fmt ":
		fmt = struct.unpack("<HHIIHH", body[:16])
	elif cid == b"data":
		samples = body
	pos += 8 + size + (size & 1)
if fmt is None or samples is None:
	sys.exit("no fmt or data chunk")
tag, channels, rate, _, _, bits = fmt
if tag != 3 or bits != 32 or channels != 2:
	sys.exit("not stereo 32-bit float: tag %d, %d channels, %d bits" % (tag, channels, bits))
frames = len(samples) // 8
seconds = frames / rate
print("live.wav: %d frames, %.2f s at %d Hz" % (frames, seconds, rate))
# 2 s between the two choices, and the frames it takes to drive the menu
if not 1.5 <= seconds <= 20.0:
	sys.exit("%.2f s recorded, not about 2 s" % seconds)
left = struct.unpack("<%df" % (frames * 2), samples[:frames * 8])[0::2]
# half a second from the middle: a 2 Hz resolution, well inside a semitone
n = rate // 2
mid = left[(frames - n) // 2:(frames - n) // 2 + n]
rms = math.sqrt(sum(x * x for x in mid) / n)
print("RMS %.4f" % rms)
if rms < 0.003:
	sys.exit("the recording is silent (RMS %.5f)" % rms)
# Goertzel power at quarter-semitone steps from 110 Hz to 3520 Hz
best, best_p = 0., -1.
for k in range(5 * 48 + 1):
	f = 110. * 2 ** (k / 48.)
	c = 2. * math.cos(2. * math.pi * f / rate)
	s1 = s2 = 0.
	for x in mid:
		s1, s2 = x + c * s1 - s2, s1
	p = s1 * s1 + s2 * s2 - c * s1 * s2
	if p > best_p:
		best, best_p = f, p
cents = 1200. * math.log2(best / 440.)
print("strongest at %.1f Hz, %+.0f cents from 440 Hz" % (best, cents))
if abs(cents) > 100.:
	sys.exit("the strongest frequency is %.1f Hz" % best)
PY
echo "PASS: live synthesis recorded to a file"
