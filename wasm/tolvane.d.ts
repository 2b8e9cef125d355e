// Type declarations of the Tolvane module: tolvane.js in a page and for bundlers, and the same API
// under Node.js (tolvane-node.js, whose own declarations add runUci).

export interface TolvaneOptions {
    /** false: send the input by message even where memory could be shared. Default: share
     *  memory where the environment allows (Node.js, a cross-origin isolated page). */
    shared?: boolean;
    /** false: run the build without threads even where memory is shared. Default: the build
     *  with threads wherever the input goes through shared memory (Node.js, a cross-origin
     *  isolated page); without shared memory the build without threads is the only one. */
    threads?: boolean;
    /** Where the worker script is, when it is not beside the module: tolvane-worker.js in a
     *  page, tolvane-worker-node.js under Node.js. */
    workerUrl?: string | URL;
}

/** How the engine ended. "quit": the program ended by itself (after "quit"), with its exit
 *  status. "terminate": terminate() ended it. "crash": the engine or its worker failed, or its
 *  worker ended; message says how. */
export type TolvaneExit =
    | { reason: "quit"; status: number }
    | { reason: "terminate" }
    | { reason: "crash"; message: string };

export interface TolvaneEngine {
    /** true when a SharedArrayBuffer carries the input; false when messages do (a page without
     *  isolation, or shared: false). Either way "stop" and "isready" reach a running search. */
    readonly isolated: boolean;
    /** The most threads the engine can search with, its "Threads" maximum: more than 1 for the
     *  build with threads (its workers, one for each, are all started with it), 1 for the build
     *  without (a page without isolation, or threads: false). */
    readonly threads: number;
    /** Resolves once, when the engine has ended, with the reason; it never rejects. */
    readonly exited: Promise<TolvaneExit>;
    /** Calls the listener with every output line, without its newline. Lines that came before
     *  the first listener go to it first. A listener that throws is reported as an uncaught error
     *  is (reportError in a page, the console under Node.js), and the other listeners still get
     *  the line. Returns a function that removes the listener. Throws a TypeError for anything
     *  but a function. */
    listen(listener: (line: string) => void): () => void;
    /** Sends one UCI command line (without the newline). Throws, and sends nothing: a TypeError
     *  for anything but a string; an Error for a line break or a NUL character inside, for an
     *  empty or blank line (which would end the engine: send "quit" for that), and once the
     *  engine has ended. */
    send(line: string): void;
    /** Ends the engine and its worker at once; exited resolves with reason "terminate". Nothing
     *  happens once the engine has ended. */
    terminate(): void;
}

/** Starts the engine in a worker. Resolves when it runs; rejects with an Error whose message
 *  says why when WebAssembly or workers are missing, or the worker or the engine cannot be
 *  loaded (in a page, with the address that failed). */
export default function Tolvane(options?: TolvaneOptions): Promise<TolvaneEngine>;
