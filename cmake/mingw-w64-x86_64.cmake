# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, so std::thread and std::mutex work):
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
# The libraries Windows lacks come from scripts/windows-deps.sh; cmake/windows.cmake
# finds them. Test programs run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
# CMake cannot derive the binutils names from a compiler name with a thread
# model suffix, so name them.
find_program(CMAKE_AR NAMES ${_mingw}-gcc-ar-posix ${_mingw}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${_mingw}-gcc-ranlib-posix ${_mingw}-ranlib REQUIRED)

# Headers and libraries come only from the mingw sysroot and the prefixes a
# project adds to CMAKE_FIND_ROOT_PATH, never from the Linux system.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthreads are linked in, so an .exe needs no
# DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and try_run start Windows programs through Wine's loader.
find_program(CORVANE_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT CORVANE_WINE)
  find_program(CORVANE_WINE NAMES wine64 wine)
endif()
if(CORVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVANE_WINE})
endif()
unset(_mingw)
