// Type declarations of the Tolvane module under Node.js (tolvane-node.js): the API of
// tolvane.d.ts, and the UCI engine on the process's standard input and output.

export * from "./tolvane.js";
export { default } from "./tolvane.js";

/** The UCI engine on the process's standard input and output, with the engine's command line:
 *  what tolvane-uci.js runs. The process ends with the engine, with its exit status (1 after a
 *  crash). shared: false sends the input by message, as a page without isolation does; threads:
 *  false runs the build without threads on shared memory (as TolvaneOptions say). Rejects when
 *  the engine cannot start. */
export function runUci(
    args: string[],
    options?: { shared?: boolean; threads?: boolean },
): Promise<void>;
