#!/usr/bin/env bash
# Builds the compositing tests with ThreadSanitizer in build-tsan/ and runs the
# ones where compositing, the live-volume thread and layer edits meet.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRAVOLANTEX_TSAN=ON
cmake --build build-tsan -j "$(nproc)" --target test_app_graphics test_app_sound test_app_graphics_tools test_app_sound_device test_app_io
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# TSan needs the narrower address-space randomisation of older kernels
run=(build-tsan/test_app_graphics "--gtest_filter=CompositingThreads.*:Compositing.LiveCompositesKeepOneVolumeThread:Compositing.LiveCopyAndLevel:GammaJobs.*")
if ! "${run[@]}"; then
	if command -v setarch >/dev/null; then
		setarch "$(uname -m)" -R "${run[@]}"
	else
		exit 1
	fi
fi
# synthesis workers claiming blocks against redo marks
run=(build-tsan/test_app_sound "--gtest_filter=BlocksFixture.ConcurrentClaimingRendersEveryBlockOnce:SynthFixture.EveryBlockOnceAndAMarkedBlockAgain:SynthFixture.EndDuringSuspend:SynthFixture.LosslessSaveRendererEqualsTheWorkers:BuilderFixture.BuildsBackToBackLastParametersWin:LiveFixture.AudioThreadDuringRebuilds")
if ! "${run[@]}"; then
	if command -v setarch >/dev/null; then
		setarch "$(uname -m)" -R "${run[@]}"
	else
		exit 1
	fi
fi
# the paint queue's producer and consumer against compositing
run=(build-tsan/test_app_graphics_tools "--gtest_filter=PaintQueue.*")
if ! "${run[@]}"; then
	if command -v setarch >/dev/null; then
		setarch "$(uname -m)" -R "${run[@]}"
	else
		exit 1
	fi
fi
# the audio device's callback on SDL's thread while the main thread hands it a sound
run=(build-tsan/test_app_sound_device "--gtest_filter=AudioFixture.*")
if ! "${run[@]}"; then
	if command -v setarch >/dev/null; then
		setarch "$(uname -m)" -R "${run[@]}"
	else
		exit 1
	fi
fi
# the output recorder's ring between the audio thread and the main loop; the file loader's thread
run=(build-tsan/test_app_io "--gtest_filter=LiveRecording.AudioThreadPushesWhileTheMainLoopWrites:FileReception.LoaderThreadIsJoinedByTheReception")
if ! "${run[@]}"; then
	if command -v setarch >/dev/null; then
		setarch "$(uname -m)" -R "${run[@]}"
	else
		exit 1
	fi
fi
