# 32-bit Windows console program, linked statically: the C++ runtime, libgcc and the threads
# library are inside the .exe, which needs no DLL beyond the system's own. wine with the
# wine32:i386 package runs it here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOLVANE_TARGET win32)

# The posix thread model: GoogleTest needs std::mutex, which GCC 12's win32 model lacks. The
# engine itself runs on one thread.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE rather than x87, so the single-precision phase blend rounds as on x86-64. The main thread's
# stack is 1 MB by default on Windows: the search recurses to 128 plies with frames of a few KB.
# No link time in the PE header: two builds of one tree give the same bytes.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--stack,16777216 -Wl,--no-insert-timestamp")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh win32)

set(CMAKE_PROJECT_tolvane_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
