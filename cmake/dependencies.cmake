# dependencies.cmake: finds the libraries the program is built on and sorts them
# by the library that calls them, so that a program linking only `support`
# (a tool, a fuzz target, a support test) does not drag in the codecs and FFTW.
#   SUPPORT_LIBS  what the support library calls
#   APP_LIBS      what the application adds on top of it
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)

# support: the window and input (SDL2), the OpenGL context of the window
# (GLEW: the window calls only glew* itself, and libGLEW brings libGL, so the
# GLU and X11 of glew.pc are left out), hashing (xxHash), compressed file
# bundles (zlib), JPEG decoding (libjpeg-turbo), the threading layer and libm.
# stb_image (without its JPEG decoder) and stb_image_write are compiled into
# support/picture_files/stb_impl.cpp from their headers.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
find_path(GLEW_INCLUDE_DIR GL/glew.h REQUIRED)
find_library(GLEW_LIBRARY GLEW REQUIRED)
# OpenCL through the ICD loader (libOpenCL), linked directly: with no vendor
# installed clGetPlatformIDs fails and every caller takes its CPU path. The
# headers are asked for the 1.2 API, the level PoCL and most drivers give.
find_library(OPENCL_LIBRARY OpenCL REQUIRED)
find_path(OPENCL_INCLUDE_DIR CL/cl.h REQUIRED)
add_compile_definitions(CL_TARGET_OPENCL_VERSION=120)
set(SUPPORT_LIBS PkgConfig::SDL2 ${GLEW_LIBRARY} PkgConfig::XXHASH ZLIB::ZLIB PkgConfig::JPEG ${OPENCL_LIBRARY} Threads::Threads m)

# app: the engine's real FFT and the layer convolution (FFTW single precision,
# with the planner lock of fftwf_make_planner_thread_safe; the convolution's
# double-precision plans use FFTW's double library and its own lock), the sound decoders
# (mpg123, FLAC) and stb_vorbis, which libstb compiles (its header is used
# header-only).
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
find_library(FFTW3F_THREADS_LIBRARY fftw3f_threads REQUIRED)
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)
find_library(FFTW3_THREADS_LIBRARY fftw3_threads REQUIRED)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
find_library(STB_LIBRARY stb REQUIRED)
# The device side of the layer convolution: clFFT on the OpenCL context
find_library(CLFFT_LIBRARY clFFT REQUIRED)
set(APP_LIBS ${FFTW3F_THREADS_LIBRARY} PkgConfig::FFTW3F ${FFTW3_THREADS_LIBRARY} PkgConfig::FFTW3 ${CLFFT_LIBRARY} PkgConfig::MPG123 PkgConfig::FLAC ${STB_LIBRARY})

# libstb-dev puts its headers in /usr/include/stb; the sources include them by
# their bare names
if(EXISTS /usr/include/stb/stb_image.h)
	include_directories(SYSTEM /usr/include/stb)
endif()
