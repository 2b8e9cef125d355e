# 64-bit Windows console program, linked statically: the C++ runtime, libgcc and the threads
# library are inside the .exe, which needs no DLL beyond the system's own. wine runs it here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TOLVANE_TARGET win64)

# The posix thread model: GoogleTest needs std::mutex, which GCC 12's win32 model lacks. The
# engine itself runs on one thread.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The main thread's stack is 1 MB by default on Windows: the search recurses to 128 plies with
# frames of a few KB. No link time in the PE header: two builds of one tree give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--stack,16777216 -Wl,--no-insert-timestamp")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh win64)

set(CMAKE_PROJECT_tolvane_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
