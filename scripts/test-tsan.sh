#!/usr/bin/env bash
# Builds the threaded tests with ThreadSanitizer in build-tsan/ and runs the ones
# where threads meet: compositing and the live-volume thread against layer edits,
# the synthesis workers against redo marks, the noise-bank builder and the audio
# thread, the paint queue, the audio device's callback, the output recorder's ring
# and the file loader's thread.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRAVOLANTEX_TSAN=ON
cmake --build build-tsan -j "$(nproc)" --target test_app_graphics test_app_sound test_app_io test_support_graphics
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# Runs one test program under TSan; a kernel with wide address-space
# randomisation needs it run again with randomisation off
run_tsan()
{
	if ! "$@"; then
		if command -v setarch >/dev/null; then
			setarch "$(uname -m)" -R "$@"
		else
			exit 1
		fi
	fi
}

run_tsan build-tsan/test_app_graphics "--gtest_filter=CompositingThreads.*:Compositing.LiveCompositesKeepOneVolumeThread:Compositing.LiveCopyAndLevel:GammaJobs.*:PaintQueue.*"
run_tsan build-tsan/test_app_sound "--gtest_filter=BlocksFixture.ConcurrentClaimingRendersEveryBlockOnce:SynthFixture.EveryBlockOnceAndAMarkedBlockAgain:SynthFixture.EndDuringSuspend:SynthFixture.LosslessSaveRendererEqualsTheWorkers:BuilderFixture.BuildsBackToBackLastParametersWin:LiveFixture.AudioThreadDuringRebuilds:AudioFixture.*"
run_tsan build-tsan/test_app_io "--gtest_filter=LiveRecording.AudioThreadPushesWhileTheMainLoopWrites:FileReception.LoaderThreadIsJoinedByTheReception"
run_tsan build-tsan/test_support_graphics "--gtest_filter=QueueRenderer.*"
