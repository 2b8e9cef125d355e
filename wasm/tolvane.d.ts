// Type declarations of the Tolvane module (tolvane.js).

export interface TolvaneOptions {
    /** false: send the input by message even where memory could be shared (searches then see
     *  commands only between searches). Default: share memory where the environment allows. */
    shared?: boolean;
    /** Where the worker script is, when it is not beside tolvane.js. */
    workerUrl?: string | URL;
}

export interface TolvaneEngine {
    /** true when a SharedArrayBuffer carries the input: "stop" and "isready" reach a running
     *  search. false: lines are read between searches only, so use searches with a limit. */
    readonly isolated: boolean;
    /** Calls the listener with every output line, without its newline. Lines that came before
     *  the first listener go to it first. Returns a function that removes the listener. */
    listen(listener: (line: string) => void): () => void;
    /** Sends one UCI command line (without the newline). Throws an Error, and sends nothing,
     *  when the text holds a line break: it would start a second command. */
    send(line: string): void;
    /** Ends the engine and its worker at once. (After "quit" the worker ends by itself.) */
    terminate(): void;
}

/** The UCI engine on the process's standard input and output, with the engine's command line
 *  (Node.js only): what tolvane-uci.js runs. shared: false sends the input by message. */
export function runUci(args: string[], options?: { shared?: boolean }): Promise<void>;

/** Starts the engine in a worker. Resolves when it runs; rejects with an Error whose message
 *  says why when WebAssembly or workers are missing or the engine cannot start. */
export default function Tolvane(options?: TolvaneOptions): Promise<TolvaneEngine>;
