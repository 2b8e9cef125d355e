// Nodes per second of the engine on a number of threads, through the module's API, shared by
// wasm/bench/threads.js under Node.js and the page that it runs in Chromium (threads.html): from
// each position, "go movetime", and the nodes and time of the search's last report (an
// iteration's, or the count that a long one shows about once a second).

// Middle-game positions of the command-line benchmark (src/bench.cpp).
export const POSITIONS = [
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
    "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
];

const LAST = /^info .*\bnodes (\d+) .*\btime (\d+)\b/;

/**
 * The nodes and milliseconds of a search of ms from each position, on a fresh table, with
 * threads threads, summed. The engine is one that Tolvane() started; it is left running.
 * @param {{ listen: (l: (line: string) => void) => () => void, send: (line: string) => void }}
 *   engine
 * @param {number} threads @param {number} ms
 */
export async function measure(engine, threads, ms) {
    /** @type {((line: string) => void) | null} */
    let waiter = null;
    let last = "";
    const unlisten = engine.listen((line) => {
        if (LAST.test(line)) last = line;
        if (waiter) waiter(line);
    });
    /** @param {RegExp} pattern @returns {Promise<string>} */
    const wait = (pattern) =>
        new Promise((resolve) => {
            waiter = (line) => {
                if (!pattern.test(line)) return;
                waiter = null;
                resolve(line);
            };
        });
    let nodes = 0,
        time = 0;
    try {
        engine.send(`setoption name Threads value ${threads}`);
        for (const fen of POSITIONS) {
            engine.send("ucinewgame");
            engine.send(`position fen ${fen}`);
            engine.send("isready");
            await wait(/^readyok$/);
            engine.send(`go movetime ${ms}`);
            await wait(/^bestmove /);
            const m = /** @type {RegExpMatchArray} */ (last.match(LAST));
            nodes += Number(m[1]);
            time += Number(m[2]);
        }
    } finally {
        unlisten();
    }
    return { nodes, time };
}
