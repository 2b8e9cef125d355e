// Types of tolvane-engine.js, which Emscripten writes (make wasm), as the worker uses it: the
// factory, the settings the worker gives it, and the parts of the module that it calls. For the
// type check only; the package ships the engine without them.

export interface EngineSettings {
    /** The input back end's source (src/input.cpp reads it as Module.tolvaneInput). */
    tolvaneInput: object;
    noInitialRun: boolean;
    stdout(byte: number): void;
    stderr(byte: number): void;
    print(text: string): void;
    printErr(text: string): void;
    onAbort(what: unknown): void;
    onExit(status: number): void;
}

export interface EngineModule {
    /** Runs main with these arguments to its end, which comes through onExit. */
    callMain(args: string[]): number;
    /** main by name; with async, a promise of its status that waits through its sleeps. */
    ccall(
        name: "main",
        returnType: "number",
        argTypes: ["number", "number"],
        args: [number, number],
        options: { async: true },
    ): Promise<number>;
    _malloc(size: number): number;
    HEAPU8: Uint8Array;
    HEAPU32: Uint32Array;
}

export default function TolvaneEngine(settings: EngineSettings): Promise<EngineModule>;
