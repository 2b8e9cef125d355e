# The link settings of the two WebAssembly builds, without threads and with them, and the files
# written beside them; included by the top CMakeLists.txt under Emscripten's toolchain. First
# what both share:
#   SINGLE_FILE: the WebAssembly travels inside the .js as text, since newer Node.js versions
#     fail to load a separate .wasm by its path, and a page then has one file fewer to serve.
#   MODULARIZE, EXPORT_ES6: a factory, imported by the worker; the worker brings the input and
#     output (FORCE_FILESYSTEM gives the byte-wise standard output it needs, every byte as the
#     engine wrote it), so no environment's own glue is wanted.
#   Memory grows up to the 4 GB that 32-bit WebAssembly can address; the table's limit (src/tt.h)
#     leaves room beside it for the engine and for the old table during a resize.
#   TOTAL_STACK, the 8 MB that Linux gives the native builds' main thread: the search's frames
#     are large. (Emscripten 3.1.25 renamed the setting STACK_SIZE and still takes the old name;
#     Debian's 3.1.6 knows only TOTAL_STACK.)
# Then the build without threads:
#   ASYNCIFY, only on the roads from main to the two imports: where memory cannot be shared, the
#     read has to give the worker back to its event loop until a message brings input, and the
#     search's poll gives it a turn now and then (src/input.cpp), each coming back to the same
#     place. The names are patterns, since the optimiser inlines some of them into others (and
#     then warns that a pattern matched nothing). A function missing from the list would be left
#     half run when the stack is put aside: the module's tests stop searches on this path. The
#     search instrumented runs some 7 % slower, on both paths, than with the read alone.
#     ASYNCIFY_STACK_SIZE holds the stack put aside: a search of MAX_PLY plies puts aside about
#     28 KB (some 200 bytes a frame), a quarter of it.
# The roads, one a line: main and the command loop to the read; the "go" that holds its answer
# until "stop"; the search (the benchmark's, perft's) down to the poll and its test for input.
set(asyncify_only
  main loop_step* run_line* read_line* fill_input* read_stdin*
  go_between* parse_go* hold_answer*
  bench* loop_search* id_loop* search* qsearch* check_limits* poll_input* run_waiting_lines*
  input_available* stdin_readable* perft* handle_perft* count*)
string(JOIN "," asyncify_only ${asyncify_only})
set(engine_link_options
  -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=TolvaneEngine
  -sENVIRONMENT=web,worker -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1
  -sEXPORTED_RUNTIME_METHODS=callMain,ccall
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=32MB -sMAXIMUM_MEMORY=4GB -sTOTAL_STACK=8MB)
set_target_properties(tolvane PROPERTIES OUTPUT_NAME tolvane-engine SUFFIX .js)
get_target_property(engine_name tolvane OUTPUT_NAME)
target_link_options(tolvane PRIVATE ${engine_link_options}
  -sASYNCIFY=1 -sASYNCIFY_IMPORTS=read_stdin_js,stdin_readable_js -sASYNCIFY_STACK_SIZE=131072
  "-sASYNCIFY_ONLY=${asyncify_only}")

# The build with threads, tolvane-engine-threads.js, for where memory can be shared: the same
# engine compiled with -pthread, whose helpers run in workers of their own. It reads only from the
# ring, which answers at once, so it needs no Asyncify.
#   PTHREAD_POOL_SIZE: a worker for each helper the Threads option allows, made and loaded before
#     main runs. The engine's thread waits on the ring in Atomics.wait and never gives its event
#     loop a turn, which a worker made later would need before it could start; a helper that
#     ends (Threads set lower, or again) gives its worker back to the pool at once, since the
#     engine's thread joins it. STRICT=2: should the pool ever run dry, pthread_create fails (and
#     the engine says how many threads it could start) rather than wait for a worker forever.
#   The pre-js leaves the making of those workers to the script that runs the engine
#     (wasm/tolvane-io.js), which knows its environment and where its files are.
#   TOLVANE_WASM_THREADS, the most threads, the engine's included, is the Threads maximum
#     (src/threads.h) and one more than the pool.
#   Memory that grows under threads makes the JavaScript check its view of it at each access
#     (which Emscripten warns of); the search makes no such access. Each helper's 16 MB stack
#     (src/threads.cpp) comes from that memory while the helper lives.
set(TOLVANE_WASM_THREADS 16)
math(EXPR wasm_pool "${TOLVANE_WASM_THREADS} - 1")
add_executable(tolvane_threads src/main.cpp ${ENGINE_SOURCES})
target_include_directories(tolvane_threads PRIVATE src)
target_compile_options(tolvane_threads PRIVATE -pthread)
target_compile_definitions(tolvane_threads PRIVATE TOLVANE_WASM_THREADS=${TOLVANE_WASM_THREADS})
set_target_properties(tolvane_threads PROPERTIES OUTPUT_NAME tolvane-engine-threads SUFFIX .js)
get_target_property(threads_engine_name tolvane_threads OUTPUT_NAME)
set(threads_pre_js ${CMAKE_CURRENT_SOURCE_DIR}/wasm/threads-pre.js)
target_link_options(tolvane_threads PRIVATE ${engine_link_options}
  -pthread -sPTHREAD_POOL_SIZE=${wasm_pool} -sPTHREAD_POOL_SIZE_STRICT=2
  "SHELL:--pre-js ${threads_pre_js}")
set_property(TARGET tolvane_threads APPEND PROPERTY LINK_DEPENDS ${threads_pre_js})
# Emscripten writes its own worker script beside the engine, which nothing loads: the workers are
# the module's (tolvane-thread.js, tolvane-thread-node.js).
add_custom_command(TARGET tolvane_threads POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E remove ${CMAKE_CURRENT_BINARY_DIR}/${threads_engine_name}.worker.js)

# The package's files beside the engine in the build directory, so that the folder is the
# package as npm packs it. Its list is said once, as "files" in wasm/package.json: each comes from
# wasm/, except the engine, which this build writes, and LICENSE, from the top of the tree. Beside
# them go package.json itself and tolvane, a launcher with a plain name for controllers and the
# protocol tests (not in the package, whose users have npx and the bin that package.json names).
if(CMAKE_VERSION VERSION_LESS 3.19)
  message(FATAL_ERROR "The WebAssembly build reads wasm/package.json with CMake 3.19 or later")
endif()
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/wasm/package.json TOLVANE_PACKAGE_JSON)
string(JSON package_files_count LENGTH "${TOLVANE_PACKAGE_JSON}" files)
math(EXPR package_files_last "${package_files_count} - 1")
set(wasm_sources package.json tolvane)
foreach(i RANGE ${package_files_last})
  string(JSON file GET "${TOLVANE_PACKAGE_JSON}" files ${i})
  if(file STREQUAL "${engine_name}.js" OR file STREQUAL "${threads_engine_name}.js")
    continue()
  elseif(file STREQUAL "LICENSE")
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE COPYONLY)
  elseif(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/wasm/${file})
    list(APPEND wasm_sources ${file})
  else()
    message(FATAL_ERROR "wasm/package.json lists ${file}, which is not in wasm/")
  endif()
endforeach()
foreach(file ${wasm_sources})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/wasm/${file} ${CMAKE_CURRENT_BINARY_DIR}/${file}
                 COPYONLY)
endforeach()

# The package's version is the engine's, with the patch level npm wants.
string(JSON package_version GET "${TOLVANE_PACKAGE_JSON}" version)
if(NOT package_version STREQUAL "${PROJECT_VERSION}.0")
  message(FATAL_ERROR "wasm/package.json has version ${package_version}, the project ${PROJECT_VERSION}")
endif()
