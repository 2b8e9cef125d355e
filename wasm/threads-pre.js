// Goes before the threaded engine's own code (tolvane-engine-threads.js, --pre-js in
// wasm.cmake): the workers that its threads run in are made by the script that runs the engine
// (tolvane-io.js), which knows its environment, where the threads' script is and how to start
// one; Emscripten's own would look for a script of its own beside the engine. Module is the
// settings that the engine's factory was given.
// @ts-nocheck
/* global Module */
// The engine calls it with new: what it returns is the worker.
// eslint-disable-next-line no-unused-vars
function Worker() {
    return Module["tolvaneThreadWorker"]();
}
