# check_generated.cmake: reruns a generator into an empty folder and fails
# unless every file it writes equals the committed one byte for byte.
#   cmake -DGENERATOR=prog [-DARGS=a|b] [-DSTDOUT=name] [-DNEEDS=input]
#         -DOUT_DIR=dir -DCOMMITTED=file1|file2 -P check_generated.cmake
# (lists are separated by "|", which survives add_test and the command line)
# A generated file is looked for in OUT_DIR under its committed file's name;
# with STDOUT the generator's standard output is that file. A missing NEEDS
# input prints "generator input missing", which the test reads as skipped.
if(DEFINED NEEDS AND NOT EXISTS "${NEEDS}")
	message("generator input missing: ${NEEDS}")
	return()
endif()
string(REPLACE "|" ";" ARGS "${ARGS}")
string(REPLACE "|" ";" COMMITTED "${COMMITTED}")
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}")
if(DEFINED STDOUT)
	execute_process(COMMAND "${GENERATOR}" ${ARGS} OUTPUT_FILE "${OUT_DIR}/${STDOUT}" RESULT_VARIABLE rc)
else()
	execute_process(COMMAND "${GENERATOR}" ${ARGS} RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
	message(FATAL_ERROR "${GENERATOR} failed (${rc})")
endif()
set(differ "")
foreach(committed ${COMMITTED})
	get_filename_component(name "${committed}" NAME)
	set(generated "${OUT_DIR}/${name}")
	if(NOT EXISTS "${generated}")
		message(SEND_ERROR "${GENERATOR} wrote no ${name}")
		continue()
	endif()
	execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${committed}" "${generated}" RESULT_VARIABLE same)
	if(NOT same EQUAL 0)
		# the first differing lines, to see whether it is the last digits or more
		execute_process(COMMAND diff -u "${committed}" "${generated}" OUTPUT_VARIABLE d ERROR_QUIET)
		string(SUBSTRING "${d}" 0 4000 d)
		message("${d}")
		list(APPEND differ "${name}")
	endif()
endforeach()
if(differ)
	message(FATAL_ERROR "regenerated ${differ} differ from the committed files")
endif()
