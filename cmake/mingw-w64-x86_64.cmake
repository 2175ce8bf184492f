# Cross build of the Windows x86-64 module with Debian's mingw-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libpng and libjpeg for the editor's image codecs (built by scripts/build_mingw_deps.sh).
get_filename_component(tarnel_mingw_deps ${CMAKE_CURRENT_LIST_DIR}/../build-deps/mingw ABSOLUTE)
list(APPEND CMAKE_FIND_ROOT_PATH ${tarnel_mingw_deps})
# Windows keeps its stack aligned to 16 bytes and GCC cannot realign it there, yet it spills
# 256-bit registers of the voices' AVX loops with moves that require 32: the assembler turns
# every aligned vector move into its unaligned form, which costs nothing on aligned data.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
