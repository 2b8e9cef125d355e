# Linux on x86-64, linked statically: unlike the everyday build, the binary runs on any x86-64
# Linux whatever C library it has. The machine runs it as it is.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOLVANE_TARGET x86_64)

set(CMAKE_C_COMPILER x86_64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER x86_64-linux-gnu-g++)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_PROJECT_tolvane_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
