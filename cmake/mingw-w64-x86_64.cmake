# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads):
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
# Programs and tests run here under wine64 (the emulator below).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CEP_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CEP_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CEP_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CEP_MINGW_TRIPLET}-windres)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${CEP_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime linked in, so that an executable runs with nothing
# beside it but what Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
