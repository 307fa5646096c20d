# e2e.cmake: the editor's end-to-end test: the real program in a window on a
# virtual X server (xvfb-run, xdotool and ImageMagick, from scripts/bootstrap.sh),
# its panel checked on a screenshot, quit through its Quit button.
# The tests hold one lock between them: each starts its own X server with
# xvfb-run -a, which picks a free display number racily when two start at once,
# and a window driven by xdotool is timed by frames that a second program
# under the sanitizers would slow down.
add_test(NAME E2E.PanelQuit
	COMMAND bash ${CMAKE_SOURCE_DIR}/tests/app/e2e/panel_quit.sh $<TARGET_FILE:miravolantex> ${CMAKE_SOURCE_DIR}
	WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(E2E.PanelQuit PROPERTIES TIMEOUT 300 RESOURCE_LOCK x_display)

# Open a sound on the command line, see its spectrogram, hear it through the
# disk audio driver, paint on it, and replay the history to the same composite
add_test(NAME E2E.OpenPlayPaint
	COMMAND bash ${CMAKE_SOURCE_DIR}/tests/app/e2e/open_play_paint.sh $<TARGET_FILE:miravolantex> ${CMAKE_SOURCE_DIR}
	WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(E2E.OpenPlayPaint PROPERTIES TIMEOUT 300 RESOURCE_LOCK x_display)
# The in-window menu bar: choose Horizontal Flip, New Layer and the 4/4
# overlay in the drawn bar, undo with Ctrl+Z, and check the picture and history
add_test(NAME E2E.MenuBar
	COMMAND bash ${CMAKE_SOURCE_DIR}/tests/app/e2e/menu_bar.sh $<TARGET_FILE:miravolantex> ${CMAKE_SOURCE_DIR}
	WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(E2E.MenuBar PROPERTIES TIMEOUT 300 RESOURCE_LOCK x_display)
# The dialog windows: the console's Dimensions line widens the image, and
# New -> Create makes an empty document of the default height
add_test(NAME E2E.Dialogs
	COMMAND bash ${CMAKE_SOURCE_DIR}/tests/app/e2e/dialogs.sh $<TARGET_FILE:miravolantex> ${CMAKE_SOURCE_DIR}
	WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(E2E.Dialogs PROPERTIES TIMEOUT 300 RESOURCE_LOCK x_display)
# The Open and Save windows: open a sound through the Open window's chooser
# and Load, save it as a float WAV and a status archive, reopen the archive
add_test(NAME E2E.OpenSave
	COMMAND bash ${CMAKE_SOURCE_DIR}/tests/app/e2e/open_save.sh $<TARGET_FILE:miravolantex> ${CMAKE_SOURCE_DIR}
	WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(E2E.OpenSave PROPERTIES TIMEOUT 300 RESOURCE_LOCK x_display)
