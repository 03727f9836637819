# Cross-compiles for 64-bit Windows with Debian's mingw-w64 and runs what the build runs
# (test discovery, ctest) under wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kabinvox_mingw x86_64-w64-mingw32)
# The posix-threads variant: the win32 one has no std::thread.
set(CMAKE_C_COMPILER ${kabinvox_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kabinvox_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kabinvox_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kabinvox_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Qt for Windows that scripts/build-qt-windows.sh made, when the window is built too.
if(KABINVOX_QT_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${KABINVOX_QT_PREFIX})
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

# Debian's wine64 package alone puts its loader in /usr/lib/wine only.
find_program(KABINVOX_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(KABINVOX_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh ${KABINVOX_WINE})
endif()
