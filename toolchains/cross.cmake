# What every cross build adds to the project, read at the end of its project() call (each
# toolchain file names this file and sets TOLVANE_TARGET): the engine is named by its target,
# GoogleTest is compiled from source for the target, and the protocol tests start the engine
# through the target's emulator.
if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "The cross builds need CMake 3.20 or later")
endif()

# The host's GoogleTest libraries cannot link into a binary for another target. Its sources are
# added here, before the project's warning options, which are meant for the engine's own code.
if(TOLVANE_TESTS)
  set(TOLVANE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
      "GoogleTest sources that the cross builds compile for their target")
  if(NOT EXISTS ${TOLVANE_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${TOLVANE_GOOGLETEST_SOURCE}: install the "
                        "Debian package googletest or set TOLVANE_GOOGLETEST_SOURCE")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TOLVANE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(CMAKE_SYSTEM_NAME STREQUAL Linux)
    target_compile_options(gtest PRIVATE -include ${CMAKE_CURRENT_LIST_DIR}/gtest-nostream.h)
  endif()
  foreach(lib gtest gtest_main gmock gmock_main)
    if(TARGET ${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()

# The protocol tests take one engine path: tolvane-<target>-run starts the binary on the target's
# emulator (Windows engines behind winpipe, which hands them a Win32 pipe), or as it is.
set(_run ${CMAKE_BINARY_DIR}/tolvane-${TOLVANE_TARGET}-run)
if(WIN32)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 1 _arch)
  set(_command "'${CMAKE_CURRENT_LIST_DIR}/wine-engine.sh' ${_arch} ")
elseif(CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" _command)
  set(_command "'${_command}' ")
else()
  set(_command "")
endif()
file(GENERATE OUTPUT ${_run}
     CONTENT "#!/bin/sh\nexec ${_command}'$<TARGET_FILE:tolvane>' \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(TOLVANE_ENGINE_COMMAND ${_run} CACHE STRING "What the protocol tests start")
endif()

# Run once the project's own targets exist, so they get its warning options too.
function(tolvane_cross_targets)
  set_target_properties(tolvane PROPERTIES OUTPUT_NAME tolvane-${TOLVANE_TARGET})
  if(WIN32)
    add_executable(winpipe ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/winpipe.cpp)
  endif()
endfunction()
cmake_language(DEFER CALL tolvane_cross_targets)
