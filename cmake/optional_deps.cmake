# Libraries that later parts of the program wrap. Each is looked up here so a
# wrapper needs only its own source file; MIRAVOLANTEX_EXTRA_LIBS collects them.
set(MIRAVOLANTEX_EXTRA_LIBS "")
# The engine's real FFT (app/fftf) is built on FFTW's single precision
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
list(APPEND MIRAVOLANTEX_EXTRA_LIBS PkgConfig::FFTW3F)
pkg_check_modules(FFTW3 IMPORTED_TARGET fftw3)
if(FFTW3_FOUND)
	list(APPEND MIRAVOLANTEX_EXTRA_LIBS PkgConfig::FFTW3)
endif()
# Sound file decoders (app/io/sound_files)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
list(APPEND MIRAVOLANTEX_EXTRA_LIBS PkgConfig::MPG123)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
list(APPEND MIRAVOLANTEX_EXTRA_LIBS PkgConfig::FLAC)
# stb_vorbis is compiled into libstb (libstb-dev); its header is used header-only
find_library(STB_LIBRARY stb REQUIRED)
list(APPEND MIRAVOLANTEX_EXTRA_LIBS ${STB_LIBRARY})
if(EXISTS /usr/include/stb/stb_image.h)
	include_directories(SYSTEM /usr/include/stb)
endif()
# OpenGL and GLEW for the window's OpenGL context (support/gui/window)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
list(APPEND MIRAVOLANTEX_EXTRA_LIBS PkgConfig::GLEW)
# FFTW's planner lock (fftwf_make_planner_thread_safe), for the layer convolution's
# FFTs, which plan beside the engine's real FFT (app/graphics/conv_fft)
find_library(FFTW3F_THREADS_LIBRARY fftw3f_threads REQUIRED)
list(APPEND MIRAVOLANTEX_EXTRA_LIBS ${FFTW3F_THREADS_LIBRARY})
