#!/usr/bin/env bash
# relative_path.sh: a sound named on the command line relative to the folder
# the editor is started in, as "cd 'some folder' && miravolantex snd/tones.wav"
# does, opens although start-up makes the resource folder the working folder:
# the test waits for its spectrogram (a bright row in the image area) and
# checks that the history's "Open" line names the file by its absolute path.
#
#	tests/app/e2e/relative_path.sh BINARY SOURCE_DIR
#
# It starts its own X server (xvfb-run -a, 1280x800 in 24 bits; e2e_lib.sh),
# with a home folder of its own. The screenshot is left as e2e_relative.png
# in the working folder when a check fails.
e2e_tools="sox"
e2e_shot=e2e_relative.png
. "$(dirname "$0")/e2e_lib.sh"
e2e_shot=$PWD/$e2e_shot	# the test changes folder below

here=$tmp/some\ folder
mkdir -p "$here/snd"
sox -n -r 44100 -c 1 -b 16 "$here/snd/tones.wav" synth 2 sine 440 vol 0.5
cd "$here"
here=$(pwd -P)

start relative snd/tones.wav
wait_loaded "snd/tones.wav"
bright=""
for _ in $(seq 1 120); do
	image_frame_shot "before showing the spectrogram" || continue
	read -r _ bv <<< "$(column $((W / 2)) "$top" $((bottom - 1)) | sort -k2,2n | tail -n 1 | awk '{ print $1, $2 }')"
	if [ "${bv:-0}" -gt 300 ]; then
		bright=$bv
		break
	fi
done
bar=$((top - 102))	# the image area starts at WAVEFORM_H + 47 = 102 of the panel
[ -n "$bright" ] || fail "no spectrogram of snd/tones.wav within 60 s"
wait_history "^Open \"$here/snd/tones.wav\"\$" "the Open line of the file by its absolute path"
grep -q "not found" "$tmp/relative/err.txt" && fail "the log says the file was not found"
quit
echo "PASS: a relative path on the command line opens from the folder the editor was started in"
