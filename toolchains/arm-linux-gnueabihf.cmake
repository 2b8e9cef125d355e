# Linux on 32-bit ARM (hard-float), linked statically, as the checking build: assertions on.
# qemu-arm runs the binaries here; a static binary needs no ARM libraries beside it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TOLVANE_TARGET arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_BUILD_TYPE Checking CACHE STRING "The ARM build is the one that checks its assertions")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)

set(CMAKE_PROJECT_tolvane_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
