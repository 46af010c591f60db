# Shared by the mingw-w64 toolchain files: the -posix compilers (GoogleTest needs their threads),
# static linking (Wine then needs no MinGW runtime DLLs beside the programs), and Wine as the
# emulator that CTest runs the programs with. Set TOBIMARU_MINGW_TRIPLET and
# TOBIMARU_WINE_LOADER before including this.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TOBIMARU_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOBIMARU_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOBIMARU_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOBIMARU_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the tests, with its prefix under the build folder and its own (64- or 32-bit)
# loader named explicitly: /usr/bin/wine picks the 32-bit loader whenever wine32 is installed.
if(NOT DEFINED TOBIMARU_WINEPREFIX)
  get_filename_component(TOBIMARU_WINEPREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/wine-prefix"
                         ABSOLUTE)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEPREFIX=${TOBIMARU_WINEPREFIX} WINELOADER=${TOBIMARU_WINE_LOADER}
    WINEDEBUG=-all ${TOBIMARU_WINE_LOADER})
# Test discovery runs the programs under Wine too: do it when CTest runs, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
