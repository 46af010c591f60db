# 32-bit Windows with mingw-w64; the tests run under Wine's 32-bit loader (Debian's wine32:i386),
# which needs a kernel that runs 32-bit code.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOBIMARU_MINGW_TRIPLET i686-w64-mingw32)
set(TOBIMARU_WINE_LOADER /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
