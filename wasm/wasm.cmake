# The WebAssembly build's link settings and the files it writes beside the engine; included by
# the top CMakeLists.txt under Emscripten's toolchain.
#   SINGLE_FILE: the WebAssembly travels inside the .js as text, since newer Node.js versions
#     fail to load a separate .wasm by its path, and a page then has one file fewer to serve.
#   MODULARIZE, EXPORT_ES6: a factory, imported by the worker; the worker brings the input and
#     output (FORCE_FILESYSTEM gives the byte-wise standard output it needs, every byte as the
#     engine wrote it), so no environment's own glue is wanted.
#   Memory grows up to the 4 GB that 32-bit WebAssembly can address; the table's limit (src/tt.h)
#     leaves room beside it for the engine and for the old table during a resize.
#   STACK_SIZE as the native builds have it: the search's frames are large.
#   ASYNCIFY, only on the road from main to the read: where memory cannot be shared the read
#     has to give the worker back to its event loop until a message brings input, and comes back
#     to the same place. The names are patterns, since the optimiser inlines some of them into
#     others (and then warns that a pattern matched nothing). A search never sleeps: its poll
#     reads only what is there.
set_target_properties(tolvane PROPERTIES OUTPUT_NAME tolvane-engine SUFFIX .js)
target_link_options(tolvane PRIVATE
  -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=TolvaneEngine
  -sENVIRONMENT=web,worker -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1
  -sEXPORTED_RUNTIME_METHODS=callMain,ccall
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=32MB -sMAXIMUM_MEMORY=4GB -sTOTAL_STACK=8MB
  -sASYNCIFY=1 -sASYNCIFY_IMPORTS=read_stdin_js
  "-sASYNCIFY_ONLY=main,loop_step*,run_line*,go_between*,parse_go*,hold_until_stop*,read_line*,fill_input*,read_stdin*")

# The JavaScript around the engine, and the package's files, beside it in the build directory:
# the folder is then the package as npm packs it. tolvane: a launcher with a plain name, for
# controllers and the protocol tests.
foreach(file tolvane.js tolvane-worker.js tolvane-uci.js tolvane.d.ts package.json README.md
             tolvane)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/wasm/${file} ${CMAKE_CURRENT_BINARY_DIR}/${file}
                 COPYONLY)
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE COPYONLY)

# The package's version is the engine's, with the patch level npm wants.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/wasm/package.json TOLVANE_PACKAGE_JSON)
string(REGEX MATCH "\"version\": \"([^\"]*)\"" _ "${TOLVANE_PACKAGE_JSON}")
if(NOT CMAKE_MATCH_1 STREQUAL "${PROJECT_VERSION}.0")
  message(FATAL_ERROR "wasm/package.json has version ${CMAKE_MATCH_1}, the project ${PROJECT_VERSION}")
endif()
