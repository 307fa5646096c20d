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
# The Open and Save windows: open a sound through the Open window's chooser
# and Load, save it as a float WAV and a status archive, reopen the archive
miravolantex_e2e_test(OpenSave open_save.sh)
