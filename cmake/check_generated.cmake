# check_generated.cmake: reruns a generator into an empty folder and fails
# unless every file it writes equals the committed one byte for byte.
#   cmake -DGENERATOR=prog [-DARGS=a|b] [-DSTDOUT=name] [-DNEEDS=input]
#         -DOUT_DIR=dir -DCOMMITTED=file1|file2 -P check_generated.cmake
# (lists are separated by "|", which survives add_test and the command line)
# A generated file is looked for in OUT_DIR under its committed file's name;
# with STDOUT the generator's standard output is that file. A missing NEEDS
# input prints "generator input missing", which the test reads as skipped.
# With -DCOMMITTED_DIR=dir instead of COMMITTED, the generator writes a whole
# folder: every file under dir is compared with the file of the same relative
# path under OUT_DIR, and a generated file that is not committed fails too.
# With -DNUMBERS_REL=r a file that differs only in floating-point literals,
# each by at most r of its size, passes (cmake/compare_numbers.py says why a
# generator can write such files).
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
if(DEFINED COMMITTED_DIR)
	file(GLOB_RECURSE names RELATIVE "${COMMITTED_DIR}" "${COMMITTED_DIR}/*")
	if(NOT names)
		message(FATAL_ERROR "nothing is committed in ${COMMITTED_DIR}")
	endif()
	file(GLOB_RECURSE extra RELATIVE "${OUT_DIR}" "${OUT_DIR}/*")
	list(REMOVE_ITEM extra ${names})
	foreach(name ${extra})
		message(SEND_ERROR "${GENERATOR} wrote ${name}, which is not committed")
	endforeach()
	set(COMMITTED "")
	foreach(name ${names})
		list(APPEND COMMITTED "${COMMITTED_DIR}/${name}")
	endforeach()
endif()
set(differ "")
foreach(committed ${COMMITTED})
	if(DEFINED COMMITTED_DIR)
		file(RELATIVE_PATH name "${COMMITTED_DIR}" "${committed}")
	else()
		get_filename_component(name "${committed}" NAME)
	endif()
	set(generated "${OUT_DIR}/${name}")
	if(NOT EXISTS "${generated}")
		message(SEND_ERROR "${GENERATOR} wrote no ${name}")
		continue()
	endif()
	execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${committed}" "${generated}" RESULT_VARIABLE same)
	if(NOT same EQUAL 0 AND DEFINED NUMBERS_REL)
		execute_process(COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/compare_numbers.py"
			"${committed}" "${generated}" "${NUMBERS_REL}" RESULT_VARIABLE same)
	endif()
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
