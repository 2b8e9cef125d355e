// The engine of the built page (make web) under Node.js, for the tests that hold the page's own
// modules against it: send() a line, until() the reply that ends with a line of a pattern.
import assert from "node:assert/strict";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { FOLDER } from "./browser.js";

export async function nodeEngine() {
    const url = pathToFileURL(path.join(FOLDER, "engine", "tolvane.js")).href;
    const { default: Tolvane } = await import(url).catch((err) => {
        throw new Error(`no engine in ${FOLDER}/engine (make web): ${err.message}`);
    });
    const engine = await Tolvane();
    const lines = [];
    let waiter = null;
    engine.listen((line) => {
        lines.push(line);
        waiter?.();
    });
    // The lines up to and with the first that matches, taken from what came.
    const until = async (pattern) => {
        for (let i = 0; ; i++) {
            const at = lines.findIndex((l) => pattern.test(l));
            if (at >= 0) return lines.splice(0, at + 1);
            assert.ok(i < 200, `no ${pattern} from the engine`);
            await new Promise((resolve) => {
                waiter = resolve;
                setTimeout(resolve, 100);
            });
        }
    };
    return { send: (line) => engine.send(line), until, terminate: () => engine.terminate() };
}

// The engine's protocol errors among its lines ("position(): illegal move ...").
export const complaints = (lines) => lines.filter((l) => /^\w+\(\): /.test(l));
