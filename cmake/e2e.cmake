# e2e.cmake: the editor's end-to-end tests: the real program in a window on a
# virtual X server (xvfb-run, xdotool and ImageMagick, from scripts/bootstrap.sh),
# driven by xdotool and checked on screenshots, quit through its Quit button.
# The tests hold one lock between them: each starts its own X server with
# xvfb-run -a, which picks a free display number racily when two start at once,
# and a window driven by xdotool is timed by frames that a second program
# under the sanitizers would slow down.
function(miravolantex_e2e_test name script)
	add_test(NAME E2E.${name}
		COMMAND bash ${CMAKE_SOURCE_DIR}/tests/app/e2e/${script} $<TARGET_FILE:miravolantex> ${CMAKE_SOURCE_DIR}
		WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
	set_tests_properties(E2E.${name} PROPERTIES TIMEOUT 300 RESOURCE_LOCK x_display)
endfunction()

miravolantex_e2e_test(PanelQuit panel_quit.sh)
# Open a sound on the command line, see its spectrogram, hear it through the
# disk audio driver, paint on it, and replay the history to the same composite
miravolantex_e2e_test(OpenPlayPaint open_play_paint.sh)
# The in-window menu bar: choose Horizontal Flip, New Layer and the 4/4
# overlay in the drawn bar, undo with Ctrl+Z, and check the picture and history
miravolantex_e2e_test(MenuBar menu_bar.sh)
# The dialog windows: the console's Dimensions line widens the image, and
# New -> Create makes an empty document of the default height
miravolantex_e2e_test(Dialogs dialogs.sh)
# A Cancel keeps the edit: Reload and the console's Open over a flipped
# document, answered Yes, then Esc (which leaves it open) and Cancel in the
# save window
miravolantex_e2e_test(KeepEdits keep_edits.sh)
# The question before closing, shown for real: Esc and its close box after
# Reload and Create keep the flipped document and a history that replays to
# it; Ctrl+N while a sound is being saved is refused on the status line
miravolantex_e2e_test(SaveQuestion save_question.sh)
# The Open and Save windows: open a sound through the Open window's chooser
# and Load, save it as a float WAV and a status archive, reopen the archive
miravolantex_e2e_test(OpenSave open_save.sh)
# Clicks that reach the program between two of its frames: a dialog's button,
# a menu title and entry, a menu after Escape, a click outside an open menu
miravolantex_e2e_test(QuickClicks quick_clicks.sh)
# What the window shows while a sound plays: one moving play bar, nothing left
# of a menu or a dialog opened meanwhile, the same after resizes
miravolantex_e2e_test(PlayingPicture playing_picture.sh)
# A seeded random stream of clicks, drags, wheel turns, keys and console lines
# for 60 s: no sanitizer report, no hang, a still history with no input, a
# clean quit, and the history replayed to the same composite. The tests run
# one seed, the same every time (MIRAVOLANTEX_MONKEY_SEED at configure time
# picks another); by hand, monkey.sh BINARY SOURCE_DIR [SEED [SECONDS]] runs
# any, a new one from the clock by default. Its two runs under the sanitizers
# take longer than the other tests.
set(MIRAVOLANTEX_MONKEY_SEED 9 CACHE STRING "The seed of the monkey end-to-end test's input")
add_test(NAME E2E.Monkey
	COMMAND bash ${CMAKE_SOURCE_DIR}/tests/app/e2e/monkey.sh $<TARGET_FILE:miravolantex> ${CMAKE_SOURCE_DIR}
		${MIRAVOLANTEX_MONKEY_SEED} 60
	WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(E2E.Monkey PROPERTIES TIMEOUT 900 RESOURCE_LOCK x_display)
# A seed whose replay once differed from its session (a rectangle released
# past half a pixel was recorded one pixel larger than it was painted), kept
# so that the fault stays mended
add_test(NAME E2E.MonkeyRectangleSeed
	COMMAND bash ${CMAKE_SOURCE_DIR}/tests/app/e2e/monkey.sh $<TARGET_FILE:miravolantex> ${CMAKE_SOURCE_DIR} 103 60
	WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(E2E.MonkeyRectangleSeed PROPERTIES TIMEOUT 900 RESOURCE_LOCK x_display)
# Two more seeds whose replays once differed: 128 (a view of the current
# group that changed the composite without a line) and 107 (four
# rectangles, one from a plain click, beside sprays, a rotation and inverts)
foreach(seed 107 128)
	add_test(NAME E2E.MonkeySeed${seed}
		COMMAND bash ${CMAKE_SOURCE_DIR}/tests/app/e2e/monkey.sh $<TARGET_FILE:miravolantex> ${CMAKE_SOURCE_DIR} ${seed} 90
		WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
	set_tests_properties(E2E.MonkeySeed${seed} PROPERTIES TIMEOUT 900 RESOURCE_LOCK x_display)
endforeach()
# A sound named on the command line relative to the folder the editor is
# started in opens from there, though start-up changes the working folder
miravolantex_e2e_test(RelativePath relative_path.sh)
# Options -> Live Synthesis, then Save Live Synthesis Output to File... with
# the save chooser answered: about 2 s recorded and ended by the same entry,
# a stereo float WAV whose strongest frequency is the tone's 440 Hz
miravolantex_e2e_test(LiveToFile live_to_file.sh)
# Quit clicked while a long sound is saved: the frames go on with the save's
# progress and a line saying the editor quits once the file is written, the
# save is recorded, then the program ends
miravolantex_e2e_test(QuitDuringSave quit_during_save.sh)
# A TERM while the "Save before closing" box is up ends the box's process and
# the program, which keeps the edit in its history
miravolantex_e2e_test(TermBox term_box.sh)
