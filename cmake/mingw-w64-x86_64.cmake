# 64-bit Windows with mingw-w64; the tests run under Wine's 64-bit loader.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOBIMARU_MINGW_TRIPLET x86_64-w64-mingw32)
set(TOBIMARU_WINE_LOADER /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
