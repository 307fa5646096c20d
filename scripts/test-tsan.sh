#!/usr/bin/env bash
# Builds the threaded tests with ThreadSanitizer in build-tsan/ and runs the ones
# where threads meet: compositing and the live-volume thread against layer edits,
# the synthesis workers against redo marks, a restart beside the live-volume thread, the noise-bank builder and its
# workers, the audio thread, a bus locked beside the mixing, the paint queue,
# the audio device's callback, the output recorder's ring, the file loader's
# thread, two threads running command lines, the block workers that render a
# saved sound, the workers reading a long sound file in stripes, and the
# analysis threads sharing the pieces of one transform.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRAVOLANTEX_TSAN=ON -DMIRAVOLANTEX_WERROR=ON
cmake --build build-tsan -j "${JOBS:-$(nproc)}" --target test_app_graphics test_app_sound test_app_io test_app_gui_dialogs test_app_gui_frame test_app_gui_panel test_app_gui_view test_support_graphics test_app_spectral test_app_fftf
# the first report ends the program with a failure, and so the script
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# GCC 12's ThreadSanitizer cannot map its shadow memory when the kernel
# randomises more than 28 bits of the address space; there every program runs
# with randomisation off from the start. Each program runs once, the same way
# every time, so a race seen once is a failure.
run=()
rnd_bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)
if [ "$rnd_bits" -gt 28 ]; then
	run=(setarch "$(uname -m)" -R)
fi
run_tsan()
{
	"${run[@]}" "$@"
}

run_tsan build-tsan/test_app_graphics "--gtest_filter=CompositingThreads.*:Compositing.LiveCompositesKeepOneVolumeThread:Compositing.LiveCopyAndLevel:GammaJobs.*:PaintQueue.*"
run_tsan build-tsan/test_app_sound "--gtest_filter=BlocksFixture.ConcurrentClaimingRendersEveryBlockOnce:SynthFixture.EveryBlockOnceAndAMarkedBlockAgain:SynthFixture.EndDuringSuspend:SynthFixture.LosslessSaveRendererEqualsTheWorkers:BuilderFixture.BuildsBackToBackLastParametersWin:NoiseBank.TheBankDoesNotDependOnTheWorkers:BusFixture.LockingABusBesideTheCallbackNeverDeadlocks:LiveFixture.AudioThreadDuringRebuilds:AudioFixture.*"
run_tsan build-tsan/test_app_gui_dialogs "--gtest_filter=ImportLoad.ConsoleLinesWaitForTheLoadersThread:AudioDialog.TheLimiterSettingsReachWhatTheCallbackRunsAndUnusableOnesKeepTheirValue"
run_tsan build-tsan/test_app_gui_frame "--gtest_filter=SynthesisRestart.ARestartDoesNotWaitForTheLiveVolumeScan:SynthesisRestart.TheLiveBankIsBuiltOnlyOncePlaybackStarts:SynthesisRestart.LiveToggle"
run_tsan build-tsan/test_app_gui_panel "--gtest_filter=PanelMouse.FirstSprayStrokeSetsTheConvolutionCentre:PanelMouse.GammaDragChangesTheLayerAndRecordsItsValue:PanelMouse.AGammaDragHeldAcrossALoadIsGivenUp"
run_tsan build-tsan/test_app_gui_view "--gtest_filter=ImageDisplay.StrokeWhileRedrawing:WaveformStrip.EachStartTakesOverTheHandle"
run_tsan build-tsan/test_app_io "--gtest_filter=LiveRecording.AudioThreadPushesWhileTheMainLoopWrites:FileReception.LoaderThreadIsJoinedByTheReception:OpenReplay.*:ReaderThreads.*:CommandReader.SaveWritesByFileType:CommandLineSession.*:SaveJob.*:SoundStripes.StripedDecodeGivesTheSerialFloats:SoundStripes.ConversionInPlaceGivesTheFloatsOfOnePass"
run_tsan build-tsan/test_app_spectral "--gtest_filter=Analysis.ThreadsGiveTheSameImage"
run_tsan build-tsan/test_app_fftf "--gtest_filter=Fftf.SplitPiecesOnThreadsGiveTheSameBits:Fftf.ManyThreadsAtOnce:Fftf.ComplexPlansMadeAheadGiveTheTransformsOwnBits"
run_tsan build-tsan/test_support_graphics "--gtest_filter=QueueRenderer.*:QueueRing.MillionRecordsWithDrainsLoseNone:QueueRing.DrainsNeverMissTheSleepingReplayThread:QueueRing.QueueWritesOnTheDrawingThreadWaitForTheReplay:DispatchRing.*"
