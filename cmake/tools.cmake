# tools.cmake: the generators of tools/ as targets, and the checks that their
# committed output is what they write today.
#   gen_approx_tables   support/approximations/approx_tables.cpp (on stdout)
#   make_unicode_table  support/text/unicode_data_table.cpp, from UnicodeData.txt
#   make_builtin_font   support/vector_type/builtin_font.cpp and fallback_font.cpp
#   font_preview        a sheet of glyphs, to look at while designing them
#   make_gfx            every picture of gfx/, the fonts from DejaVu Sans
#   make_jpeg_fixtures  the JPEG files of tests/support/picture_files/pictures/
# They are host programs built with the build's flags (the sanitizers included),
# and -ffp-contract=off matters: the fitted tables change in their last digits
# when products are fused. They change there too from one processor maker to
# another (the x87 log and exp instructions round their last bits differently), which the
# tables' check allows up to 1e-12 of a value, far below their error bounds.
add_executable(gen_approx_tables tools/gen_approx_tables.cpp)
add_executable(make_unicode_table tools/make_unicode_table.cpp)
add_executable(make_builtin_font tools/make_builtin_font.cpp)
target_link_libraries(make_builtin_font PRIVATE ZLIB::ZLIB)
add_executable(font_preview tools/font_preview.cpp)
target_link_libraries(font_preview PRIVATE support)
add_executable(make_gfx tools/make_gfx.cpp)
target_link_libraries(make_gfx PRIVATE support)
add_executable(make_jpeg_fixtures tools/make_jpeg_fixtures.cpp)
target_link_libraries(make_jpeg_fixtures PRIVATE PkgConfig::JPEG)

# Each check reruns a generator into build/generated/NAME/ and compares every
# file it writes with the committed one (cmake/check_generated.cmake).
set(GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
add_test(NAME Generated.ApproxTables COMMAND ${CMAKE_COMMAND}
	-DGENERATOR=$<TARGET_FILE:gen_approx_tables> -DSTDOUT=approx_tables.cpp
	-DOUT_DIR=${GENERATED_DIR}/approx_tables
	-DCOMMITTED=${CMAKE_SOURCE_DIR}/support/approximations/approx_tables.cpp
	-DNUMBERS_REL=1e-12
	-P ${CMAKE_SOURCE_DIR}/cmake/check_generated.cmake)
# the Remez fits take about half a minute under the sanitizers
set_tests_properties(Generated.ApproxTables PROPERTIES TIMEOUT 900)

find_file(UNICODE_DATA_TXT UnicodeData.txt PATHS /usr/share/unicode /usr/share/unicode-data NO_DEFAULT_PATH)
if(NOT UNICODE_DATA_TXT)
	set(UNICODE_DATA_TXT /usr/share/unicode/UnicodeData.txt)
endif()
add_test(NAME Generated.UnicodeTable COMMAND ${CMAKE_COMMAND}
	-DGENERATOR=$<TARGET_FILE:make_unicode_table>
	"-DARGS=${UNICODE_DATA_TXT}|${GENERATED_DIR}/unicode_table/unicode_data_table.cpp"
	-DNEEDS=${UNICODE_DATA_TXT}
	-DOUT_DIR=${GENERATED_DIR}/unicode_table
	-DCOMMITTED=${CMAKE_SOURCE_DIR}/support/text/unicode_data_table.cpp
	-P ${CMAKE_SOURCE_DIR}/cmake/check_generated.cmake)
set_tests_properties(Generated.UnicodeTable PROPERTIES SKIP_REGULAR_EXPRESSION "generator input missing")

add_test(NAME Generated.BuiltinFont COMMAND ${CMAKE_COMMAND}
	-DGENERATOR=$<TARGET_FILE:make_builtin_font>
	"-DARGS=${CMAKE_SOURCE_DIR}|${GENERATED_DIR}/builtin_font"
	-DOUT_DIR=${GENERATED_DIR}/builtin_font
	"-DCOMMITTED=${CMAKE_SOURCE_DIR}/support/vector_type/builtin_font.cpp|${CMAKE_SOURCE_DIR}/support/vector_type/fallback_font.cpp"
	-P ${CMAKE_SOURCE_DIR}/cmake/check_generated.cmake)

# The glyph sheet of every block the font index names: font_preview fails
# when a block holds no glyph or a glyph builds nothing
add_test(NAME Tools.FontPreviewRendersEveryBlock COMMAND font_preview -s 2
	-i ${CMAKE_SOURCE_DIR}/tools/vector_font/type_index.txt ${CMAKE_BINARY_DIR}/font_sheet.png)
# A glyph whose points and bounds lie far off the sheet is drawn clipped
add_test(NAME Tools.FontPreviewClipsWildGlyphs COMMAND font_preview
	${CMAKE_BINARY_DIR}/font_sheet_wild.png ${CMAKE_SOURCE_DIR}/tests/tools/font_preview/wild_glyph.txt)

# Only the hand-made file: the others are libjpeg's output, which may change
# with its version
add_test(NAME Generated.JpegFixtures COMMAND ${CMAKE_COMMAND}
	-DGENERATOR=$<TARGET_FILE:make_jpeg_fixtures>
	-DARGS=${GENERATED_DIR}/jpeg_fixtures
	-DOUT_DIR=${GENERATED_DIR}/jpeg_fixtures
	-DCOMMITTED=${CMAKE_SOURCE_DIR}/tests/support/picture_files/pictures/bad_dht_counts.jpg
	-P ${CMAKE_SOURCE_DIR}/cmake/check_generated.cmake)

# The whole of gfx/ is make_gfx's output
set(DEJAVU_SANS_TTF /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
add_test(NAME Generated.Gfx COMMAND ${CMAKE_COMMAND}
	-DGENERATOR=$<TARGET_FILE:make_gfx>
	"-DARGS=${GENERATED_DIR}/gfx|${DEJAVU_SANS_TTF}"
	-DNEEDS=${DEJAVU_SANS_TTF}
	-DOUT_DIR=${GENERATED_DIR}/gfx
	-DCOMMITTED_DIR=${CMAKE_SOURCE_DIR}/gfx
	-P ${CMAKE_SOURCE_DIR}/cmake/check_generated.cmake)
set_tests_properties(Generated.Gfx PROPERTIES SKIP_REGULAR_EXPRESSION "generator input missing")
