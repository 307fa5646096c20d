# fuzz.cmake: the libFuzzer targets of fuzz/, built when MIRAVOLANTEX_FUZZ is on
# (clang; every library is compiled with -fsanitize=fuzzer-no-link for coverage).
# Run them with scripts/fuzz.sh TARGET [SECONDS], which also sets up their seed
# corpora and dictionaries.
#   fuzz_archive        the archive loader
#   fuzz_font_files     the vector font files and the glyph language
#   fuzz_interpreter    the expression evaluators and compiler
#   fuzz_layout         the GUI layout text parser and link resolver
#   fuzz_pictures       the TIFF, FITS, PNM and JPEG readers, the mipmap file reader, the checks before stb_image
#   fuzz_run_line       the command reader
#   fuzz_sound_reader   the WAV and AIFF readers, from memory and from a file
foreach(entry interpreter:interpreter_fuzz:support pictures:picture_fuzz:support
		run_line:run_line_fuzz:app sound_reader:sound_reader_fuzz:app
		layout:layout_fuzz:support font_files:font_files_fuzz:support archive:archive_fuzz:app)
	string(REPLACE ":" ";" entry ${entry})
	list(GET entry 0 name)
	list(GET entry 1 src)
	list(GET entry 2 lib)
	add_executable(fuzz_${name} fuzz/${src}.cpp)
	target_link_libraries(fuzz_${name} PRIVATE ${lib})
	target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endforeach()
