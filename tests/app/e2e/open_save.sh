#!/usr/bin/env bash
# open_save.sh: the Open and Save windows end to end, as a person uses them.
# in.wav holds three sines (440, 1760 and 7040 Hz, each 6 dB below the one
# before) for 6 s. Open: "o" opens the Open window, whose native chooser opens
# by itself and is answered in.wav (MIRAVOLANTEX_DIALOG_ANSWER); the window
# must name the file, and Load, clicked where the program prints it
# (MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY), must show the analysis progress window
# and then the spectrogram, with the "Open" line in history.mva, the same
# document as in.wav given on the command line makes. Save, in a
# run on in.wav answered with a name without extension: "s", WAV, Proceed
# writes out.wav, a 32-bit float mono WAV of the synthesised sound whose
# bands stand to each other as the input's do within a few dB (band_levels);
# "s", Status file, Proceed writes out.mva, which opened in a fresh run gives
# the same composite (MIRAVOLANTEX_PRINT_COMPOSITE_HASH) as the run that saved it.
#
#	tests/app/e2e/open_save.sh BINARY SOURCE_DIR
#
# It starts its own X server (xvfb-run -a, 1280x800 in 24 bits; e2e_lib.sh)
# with a home folder of its own per run. The screenshot is left as
# e2e_open_save.png in the working folder when a check fails;
# MIRAVOLANTEX_E2E_KEEP=1 keeps every file the test made.
e2e_tools="sox soxi"
e2e_shot=e2e_open_save.png
. "$(dirname "$0")/e2e_lib.sh"
export MIRAVOLANTEX_PRINT_IMAGE_SIZE=1 MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY=1 MIRAVOLANTEX_PRINT_COMPOSITE_HASH=1
bar=$(font_bar_height)

input=$tmp/in.wav
for f in "440 0.3" "1760 0.15" "7040 0.075"; do
	sox -n -r 44100 -c 1 -b 16 "$tmp/sine${f% *}.wav" synth 6 sine "${f% *}" vol "${f#* }"
done
sox -m -v 1 "$tmp/sine440.wav" -v 1 "$tmp/sine1760.wav" -v 1 "$tmp/sine7040.wav" "$input"
bands="440 1760 7040 3500"

# The level of a sound's bands, one "CENTRE_HZ LEVEL_DB" line per band centre
# given: the RMS level through sox's band-pass filter over the third of an
# octave around the centre, in dB relative to the strongest band given, over
# the middle 5 s of the sound (away from its fades), its first channel. The
# synthesised sound is noise whose level in a band swings by 10 dB from one
# tenth of a second to the next: 5 s of the wider bands at these octaves
# hold it to about a dB
band_levels()	# file centre...
{
	local file=$1 c lo hi
	shift
	for c in "$@"; do
		lo=$(awk -v c="$c" 'BEGIN { printf "%.0f", c * 2 ^ (-1 / 6) }')
		hi=$(awk -v c="$c" 'BEGIN { printf "%.0f", c * 2 ^ (1 / 6) }')
		echo "$c $(sox "$file" -n remix 1 trim 0.5 5 sinc -t 20 "$lo-$hi" stats 2>&1 | awk '/RMS lev dB/ { print $4 }')"
	done | awk '{ c[NR] = $1; l[NR] = $2 == "-inf" ? -999 : $2; if (NR == 1 || l[NR] > top) top = l[NR] }
		END { for (i = 1; i <= NR; i++) printf "%g %.1f\n", c[i], l[i] - top }'
}

#==== Open: "o", the chooser's answer, Load, the progress, the image ====
MIRAVOLANTEX_DIALOG_ANSWER=$input start open
focus_window 60	# over the panel, away from its controls
for _ in $(seq 1 10); do
	press o
	grep -q '^Dialog "Open" ' "$tmp/open/out.txt" && break
	sleep 1
done
# the chooser answered: the window names the file
for _ in $(seq 1 60); do
	grep -q '^Dialog "Open" element 14 label "in.wav" ' "$tmp/open/out.txt" && break
	sleep 0.5
done
grep -q '^Dialog "Open" element 14 label "in.wav" ' "$tmp/open/out.txt" || fail "the Open window never named in.wav"
click_element "Open" 50
dialog_box "Sound Analysis Progress" 10 > /dev/null
read -r w h <<< "$(wait_image_size 1 "the opened sound")"
wait_loaded "the opened sound"
wait_history "^Open \"$input\"\$" "the Open line"
# the spectrogram: a bright row in the middle of the image area
bright=0
for _ in $(seq 1 120); do
	image_frame_shot "before showing the spectrogram" || continue
	bright=$(column $((W / 2)) "$top" $((bottom - 1)) | sort -k2,2n | tail -n 1 | awk '{ print $2 }')
	[ "${bright:-0}" -gt 300 ] && break
done
[ "${bright:-0}" -gt 300 ] || fail "no spectrogram in the image area after Load (brightest ${bright:-?})"
quit
hash_open=$(composite_hash open)

#==== Save: WAV, then the status archive ====
MIRAVOLANTEX_DIALOG_ANSWER=$tmp/out start save "$input"
wait_image_size 1 "the sound opened on the command line" > /dev/null
wait_loaded "the sound opened on the command line"
wait_history '^Analysis time resolution ' "the analysis"
sleep 2	# the first frames with the image
focus_window 60	# over the panel, away from its controls
press s
click_element "Saving Format Selection" 36	# WAV, 32-bit float mono
click_element "Saving Format Selection" 110	# Proceed to Save dialog...
wait_saved "$tmp/out.wav"
focus_window 60	# over the panel, away from its controls
press s
click_element "Saving Format Selection" 31	# Status file
click_element "Saving Format Selection" 110
wait_saved "$tmp/out.mva"
quit
hash1=$(composite_hash save)
[ -n "$hash1" ] || fail "no composite hash printed at quit"
# the Open window's load and the command line's make the same document
[ "$hash_open" = "$hash1" ] || fail "in.wav loaded through the Open window gives composite $hash_open, on the command line $hash1"

# the sound written: float mono, as long as the input, with its bands
enc=$(soxi -e "$tmp/out.wav" 2> /dev/null) bits=$(soxi -b "$tmp/out.wav" 2> /dev/null) channels=$(soxi -c "$tmp/out.wav" 2> /dev/null)
[ "$enc" = "Floating Point PCM" ] && [ "$bits" = 32 ] && [ "$channels" = 1 ] ||
	fail "out.wav is $enc with $bits bits in $channels channels, not 32-bit float mono"
seconds=$(soxi -D "$tmp/out.wav" 2> /dev/null)
awk -v s="$seconds" 'BEGIN { exit !(s >= 5.9 && s <= 6.2) }' || fail "out.wav lasts $seconds s, the input 6 s"
band_levels "$input" $bands > "$tmp/in.bands"
band_levels "$tmp/out.wav" $bands > "$tmp/out.bands"
# each tone's band within 4 dB of the input's, relative to the strongest;
# the band between the tones, empty in the input, at least 20 dB down
paste "$tmp/in.bands" "$tmp/out.bands" | awk '
	$1 == 3500 { if ($4 > -20) { print "the empty band at 3500 Hz is at " $4 " dB"; bad = 1 }; next }
	{ d = $4 - $2; if (d > 4 || d < -4) { print "the band at " $1 " Hz is at " $4 " dB, the input at " $2 " dB"; bad = 1 } }
	END { exit bad }' > "$tmp/bands.txt" || fail "out.wav's spectrum is not the input's: $(cat "$tmp/bands.txt")"

#==== Reopen the archive in a fresh run ====
start reopen "$tmp/out.mva"
wait_image_size 1 "the archive" > /dev/null
sleep 2
quit
hash2=$(composite_hash reopen)
[ "$hash1" = "$hash2" ] || fail "out.mva reopened gives composite $hash2, the run that saved it $hash1"

echo "PASS: opened in.wav through the Open window ($w x $h), saved out.wav with the input's bands and out.mva, reopened to composite $hash2"
