// The module under Node.js: start, the UCI handshake, searches with a limit, "stop" reaching a
// search, the message path used where memory cannot be shared, two engines at once, and the end;
// the worker's start, which gives the engine its command line on the message path too; and the
// build with threads: its helpers started and ended again, and its files.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import os from "node:os";
import { pathToFileURL } from "node:url";
import { Worker } from "node:worker_threads";

import {
    BESTMOVE,
    Tolvane,
    WAIT_MS,
    build,
    buildDir,
    conversation,
    moduleUrl,
    threaded,
} from "./engine.js";

const START_MOVES = new Set([
    "a2a3",
    "a2a4",
    "b2b3",
    "b2b4",
    "c2c3",
    "c2c4",
    "d2d3",
    "d2d4",
    "e2e3",
    "e2e4",
    "f2f3",
    "f2f4",
    "g2g3",
    "g2g4",
    "h2h3",
    "h2h4",
    "b1a3",
    "b1c3",
    "g1f3",
    "g1h3",
]);
const MOVE_TEXT = /^[a-h][1-8][a-h][1-8]$/;
const MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";

// What send() refuses, and how: the engine would take each for something else (an empty or
// blank line ends it; a line break starts a second command) or for nothing it can use.
/** @type {[unknown, ErrorConstructor, RegExp][]} */
const REFUSED = [
    ["position startpos\nquit", Error, /one line, without a line break/],
    ["isready\r\nquit", Error, /line break/],
    ["quit\n", Error, /line break/],
    ["\r", Error, /line break/],
    ["", Error, /no empty or blank line/],
    ["   ", Error, /no empty or blank line/],
    ["\t \t", Error, /no empty or blank line/],
    ["\0isready", Error, /no NUL character/],
    ["isready\0", Error, /no NUL character/],
    [undefined, TypeError, /takes a string, not undefined/],
    [42, TypeError, /takes a string, not number 42/],
    [null, TypeError, /takes a string, not null/],
    [["isready"], TypeError, /takes a string, not an array/],
    [{ toString: () => "isready" }, TypeError, /takes a string, not an object/],
];

test("the engine starts, shares its input and answers the UCI handshake", async () => {
    const c = await conversation();
    try {
        assert.equal(c.engine.isolated, true);
        // The build with threads, unless it was declined; the listing's maximum is what it has.
        assert.equal(c.engine.threads > 1, threaded, `threads ${c.engine.threads}`);
        // The banner is the first line: the empty line that sets it off on a terminal is not.
        const banner = await c.expect(/Tolvane 3\.4 Zel by Harnick/);
        assert.deepEqual(banner.before, []);
        c.send("uci");
        const { before } = await c.expect(/uciok/);
        assert.deepEqual(
            before.filter((l) => !l.startsWith("Tolvane is free")),
            [
                "id name Tolvane 3.4",
                "id author Harnick",
                `option name Threads type spin default 1 min 1 max ${c.engine.threads}`,
                "option name Hash type spin default 32 min 1 max 1024",
                "option name Verbose type check default true",
                "option name Clear Hash type button",
                "option name Ponder type check default false",
                "option name MultiPV type spin default 1 min 1 max 256",
                "option name Move Overhead type spin default 25 min 0 max 5000",
                "option name UCI_LimitStrength type check default false",
                "option name UCI_Elo type spin default 1500 min 400 max 2100",
                "option name Skill Level type spin default 20 min 0 max 20",
            ],
        );
        c.send("isready");
        await c.expect(/readyok/);
    } finally {
        c.engine.terminate();
    }
});

test("send() refuses what is not one command line, and sends nothing of it", async () => {
    const c = await conversation();
    try {
        for (const [value, kind, message] of REFUSED)
            assert.throws(
                () => c.engine.send(/** @type {any} */ (value)),
                (e) => e instanceof kind && message.test(e.message),
                JSON.stringify(value),
            );
        assert.throws(() => /** @type {any} */ (c.engine).send(), TypeError);
        // Nothing reached the engine: no complaint, no answer, and it still runs.
        assert.deepEqual(
            (await c.fence()).filter((l) => !/^Tolvane/.test(l)),
            [],
        );
    } finally {
        c.engine.terminate();
    }
});

test("searches with a limit end by themselves with a legal move", async () => {
    const c = await conversation();
    try {
        /** @type {[string, string, (move: string) => boolean][]} */
        const cases = [
            ["position startpos", "go depth 6", (m) => START_MOVES.has(m)],
            ["position startpos", "go nodes 20000", (m) => START_MOVES.has(m)],
            ["position startpos moves e2e4", "go movetime 300", (m) => MOVE_TEXT.test(m)],
            [`position fen ${MATE_IN_ONE}`, "go wtime 2000 btime 2000", (m) => m === "a1a8"],
        ];
        for (const [position, go, check] of cases) {
            c.send(position, go);
            const { match, before } = await c.expect(BESTMOVE);
            assert.ok(check(match[1]), `${position} ${go}: bestmove ${match[1]}`);
            assert.ok(
                before.some((l) => l.startsWith("info score")),
                `${go}: no info line`,
            );
        }
    } finally {
        c.engine.terminate();
    }
});

// The two ways the input travels: a ring in shared memory (Node.js, an isolated page) and
// messages (a page without the isolation headers, or shared: false). Each must take what a pipe
// takes.
/** @type {[string, { shared?: boolean }][]} */
const PATHS = [
    ["the ring", {}],
    ["messages", { shared: false }],
];

// The knights' shuffle, 13,200 moves back to the start, then 1. e4: a legal line of 66 KB.
const SHUFFLE = `position startpos moves ${Array(3300).fill("g1f3 g8f6 f3g1 f6g8").join(" ")} e2e4`;
const BLACK_REPLY = /^[a-h][78][a-h][1-8]$/;

for (const [path, options] of PATHS) {
    test(`${path}: stop ends an infinite search, and isready is answered during it`, async (t) => {
        const c = await conversation(options);
        try {
            assert.equal(c.engine.isolated, options.shared !== false);
            // Messages need the build without threads, which can sleep for them.
            if (options.shared === false) assert.equal(c.engine.threads, 1);
            for (let round = 0; round < 3; round++) {
                c.send("position startpos", "go infinite");
                await c.expect(/info score (?:cp|mate) -?\d+ depth 6 .*/);
                c.send("isready");
                const { before } = await c.expect(/readyok/);
                assert.ok(
                    !before.some((l) => l.startsWith("bestmove")),
                    "isready waited for the search",
                );
                // An infinite search holds its answer until it is told.
                await new Promise((resolve) => setTimeout(resolve, 200));
                assert.ok(
                    !c.lines.slice(c.read).some(({ line }) => line.startsWith("bestmove")),
                    "an infinite search answered before stop",
                );
                const sent = performance.now();
                c.send("stop");
                const { at } = await c.expect(BESTMOVE);
                t.diagnostic(`stop answered after ${(at - sent).toFixed(1)} ms`);
                // A bound for a hang, not a speed goal: the answer comes within a poll.
                assert.ok(at - sent < 1000, `stop took ${at - sent} ms`);
            }
        } finally {
            c.engine.terminate();
        }
    });

    test(`${path}: a 66 KB position line plays, one over 1 MiB is skipped with a message`, async () => {
        const c = await conversation(options);
        try {
            assert.ok(SHUFFLE.length > 65536, `${SHUFFLE.length} bytes`);
            c.send(SHUFFLE, "go depth 4");
            const reply = await c.expect(BESTMOVE);
            assert.match(reply.match[1], BLACK_REPLY, "the position after the line is Black's");
            c.send(`position startpos moves ${"e2e4 ".repeat(1 << 18)}`, "go depth 1");
            await c.expect(/loop_step\(\): a line longer than 1048576 characters skipped/);
            // The position is the one before the skipped line.
            assert.match((await c.expect(BESTMOVE)).match[1], BLACK_REPLY);
            c.send("isready");
            await c.expect(/readyok/);
        } finally {
            c.engine.terminate();
        }
    });

    test(`${path}: what waits for a search runs after it, in order`, async () => {
        const c = await conversation(options);
        try {
            c.send("uci");
            await c.expect(/uciok/);
            // "go" during a search waits for it to end; "isready" and "stop" act at once.
            c.send("position startpos", "go infinite", "go depth 2", "isready");
            const ready = await c.expect(/readyok/);
            assert.ok(!ready.before.some((l) => l.startsWith("bestmove")));
            c.send("stop");
            const first = await c.expect(BESTMOVE);
            assert.ok(START_MOVES.has(first.match[1]));
            const second = await c.expect(BESTMOVE);
            assert.ok(START_MOVES.has(second.match[1]));
            assert.ok(
                second.before.some((l) => / depth 2 /.test(l)),
                "the second search ran",
            );
            assert.deepEqual(await c.fence(), []);
        } finally {
            c.engine.terminate();
        }
    });
}

test("two engines side by side keep their own positions and lines", async () => {
    const [a, b] = await Promise.all([conversation(), conversation({ shared: false })]);
    try {
        a.send("position startpos", "go depth 9");
        b.send(`position fen ${MATE_IN_ONE}`, "go depth 9");
        const [ra, rb] = await Promise.all([a, b].map((c) => c.expect(BESTMOVE)));
        assert.ok(START_MOVES.has(ra.match[1]), `first engine: ${ra.match[1]}`);
        assert.equal(rb.match[1], "a1a8");
        assert.ok(rb.before.some((l) => / pv a1a8$/.test(l)));
        assert.ok(!ra.before.some((l) => / pv a1a8/.test(l)));
    } finally {
        a.engine.terminate();
        b.engine.terminate();
    }
});

// Four threads search where the build has them: their workers go with the engine's.
const FOUR = "setoption name Threads value 4";

// How the engine ends, and what the module says of it: "quit" (on either path, in a search or
// not), terminate(), and a crash, which a stand-in for the worker brings about.
const crashingWorker = new URL("./crashing-worker.js", import.meta.url);
/** @type {[string, object, (c: any) => Promise<void> | void, object][]} */
const ENDS = [
    ["quit", {}, (c) => c.send("quit"), { reason: "quit", status: 0 }],
    ["quit by message", { shared: false }, (c) => c.send("quit"), { reason: "quit", status: 0 }],
    [
        "quit during a search",
        { shared: false },
        async (c) => {
            c.send("position startpos", "go infinite");
            await c.expect(/info score .*/);
            c.send("quit");
        },
        { reason: "quit", status: 0 },
    ],
    [
        "quit during a search on four threads",
        {},
        async (c) => {
            c.send(FOUR, "position startpos", "go infinite");
            await c.expect(/info score .* depth 8 .*/);
            c.send("quit");
        },
        { reason: "quit", status: 0 },
    ],
    ["terminate()", {}, (c) => c.engine.terminate(), { reason: "terminate" }],
    [
        "a trap",
        { shared: false, workerUrl: crashingWorker },
        (c) => c.send("trap"),
        { reason: "crash", message: "the engine's worker failed: unreachable" },
    ],
    [
        "an abort",
        { shared: false, workerUrl: crashingWorker },
        (c) => c.send("abort"),
        { reason: "crash", message: "the engine stopped: Aborted(OOM)" },
    ],
];

for (const [name, options, act, expected] of ENDS)
    test(`the end is heard, with its reason: ${name}; send() throws after it`, async () => {
        const errors = [];
        const consoleError = console.error;
        console.error = (...args) => errors.push(args.join(" "));
        const c = await conversation(options);
        try {
            await c.expect(/Tolvane 3\.4 Zel by Harnick/);
            await act(c);
            const end = await Promise.race([
                c.engine.exited,
                new Promise((resolve) => setTimeout(() => resolve("no end"), WAIT_MS)),
            ]);
            assert.deepEqual(end, expected);
            assert.throws(() => c.engine.send("isready"), /the engine has ended/);
            c.engine.terminate(); // nothing more to end
            assert.deepEqual(await c.engine.exited, expected);
            // A crash is said on the console too, for a page that does not listen for it.
            if (expected.reason === "crash")
                assert.ok(
                    errors.some((e) => e.includes(expected.message)),
                    errors.join("; "),
                );
        } finally {
            console.error = consoleError;
            c.engine.terminate();
        }
    });

test("terminate ends the engine in the middle of a search, and the process can end", async () => {
    const c = await conversation();
    c.send(FOUR, "position startpos", "go infinite");
    await c.expect(/info score .*/);
    c.engine.terminate();
    const seen = c.lines.length;
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(c.lines.length, seen, "lines kept coming after terminate");

    // A program that starts an engine, searches and ends it ends by itself: the worker (and
    // those of its threads) holds nothing open after terminate(), nor after "quit", with either
    // way of sending input. A listener that throws is reported and does not end the program, and
    // the others still get their lines.
    const threads = `engine.send(${JSON.stringify(FOUR)});`;
    /** @type {[object, string, string][]} */
    const programs = [
        [{}, "engine.terminate()", ""],
        [{}, 'engine.send("quit")', ""],
        [{}, "engine.terminate()", threads],
        [{}, 'engine.send("quit")', threads],
        [{ shared: false }, 'engine.send("quit")', ""],
        [
            {},
            'engine.send("quit")',
            'engine.listen(() => { throw new Error("a listener\'s bug"); });',
        ],
    ];
    for (const [options, end, before] of programs) {
        const script = `
            const { default: Tolvane } = await import(${JSON.stringify(moduleUrl)});
            const engine = await Tolvane(${JSON.stringify({ ...build, ...options })});
            ${before}
            engine.listen((line) => {
                if (line.startsWith("bestmove")) { console.log(line); ${end}; }
            });
            engine.send("position startpos");
            engine.send("go depth 4");`;
        const run = spawnSync(process.execPath, ["--input-type=module", "-e", script], {
            encoding: "utf8",
            timeout: WAIT_MS,
        });
        const what = `${JSON.stringify(options)} ${before} ${end}`;
        assert.equal(run.status, 0, `${what}: status ${run.status}, ${run.stderr}`);
        assert.match(run.stdout, /^bestmove \S+( ponder \S+)?\n$/, what);
        if (before.includes("listener"))
            assert.match(run.stderr, /a listener threw: Error: a listener's bug/, what);
    }
});

test("a listener that throws is reported, and every listener gets every line", async () => {
    const errors = [];
    const consoleError = console.error;
    console.error = (...args) => errors.push(args.join(" "));
    const engine = await Tolvane();
    try {
        /** @type {string[][]} */
        const seen = [[], []];
        let ready = () => {};
        const readyok = new Promise((resolve) => (ready = () => resolve(undefined)));
        engine.listen((line) => {
            seen[0].push(line);
            throw new Error(`a listener's bug at ${line}`);
        });
        engine.listen((line) => {
            seen[1].push(line);
            if (line === "readyok") ready();
        });
        engine.send("isready");
        await readyok;
        assert.equal(seen[0][0], "Tolvane 3.4 Zel by Harnick");
        assert.deepEqual(seen[0], seen[1]);
        assert.ok(errors.some((e) => e.includes("a listener's bug at readyok")));
        assert.throws(() => engine.listen(/** @type {any} */ ("not a function")), TypeError);
    } finally {
        console.error = consoleError;
        engine.terminate();
    }
});

test("a worker that cannot start makes the promise reject with a reason", async () => {
    await assert.rejects(
        Tolvane({ workerUrl: new URL("./no-such-worker.js", moduleUrl) }),
        (e) => e instanceof Error && /Tolvane|worker/.test(e.message),
    );
});

// The launcher's "bench" takes the ring (the protocol suite runs it); the message path must give
// the engine the same command line.
test("the worker gives the engine its command line on the message path too", async () => {
    const signature = fs.readFileSync(new URL("../../tests/bench.sig", import.meta.url), "utf8");
    const worker = new Worker(path.join(buildDir, "tolvane-worker-node.js"), { execArgv: [] });
    const lines = [];
    const status = await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no end: ${lines.slice(-3)}`)), WAIT_MS);
        worker.on("message", (m) => {
            if (m.line !== undefined) lines.push(m.line);
            if (m.exit === undefined) return;
            clearTimeout(timer);
            resolve(m.exit);
        });
        // As the module starts it where memory cannot be shared, with "bench" for the engine.
        worker.postMessage({ start: { ring: null, args: ["bench"], raw: false } });
        worker.postMessage({ end: true });
    }).finally(() => worker.terminate());
    assert.equal(status, 0);
    assert.ok(
        lines.some((l) => l.startsWith(`nodes = ${signature.trim()}\t`)),
        `no bench signature in ${JSON.stringify(lines.slice(-3))}`,
    );
});

// The build with threads makes a worker for each helper it can have before the engine starts,
// and a helper that ends gives its worker back at once: every count up to the most starts all
// its threads (a count above it is taken as the most), however often it changes, and searches.
const NO_THREADS = !threaded && "the build without threads";

test(
    "threads: every count up to the most starts its threads, again and again",
    { skip: NO_THREADS },
    async () => {
        const c = await conversation();
        try {
            const most = c.engine.threads;
            await c.expect(/Tolvane is free software.*/);
            for (const count of [most, 1, 4 * most, 3, most, 2, most]) {
                c.send(`setoption name Threads value ${count}`, "isready");
                // A thread that could not start would be said before the answer.
                assert.deepEqual((await c.expect(/readyok/)).before, [], `Threads ${count}`);
                c.send("position startpos", "go nodes 200000");
                const { match } = await c.expect(BESTMOVE);
                assert.ok(START_MOVES.has(match[1]), `Threads ${count}: bestmove ${match[1]}`);
            }
            c.send("uci");
            const { before } = await c.expect(/uciok/);
            assert.ok(
                before.includes(`option name Threads type spin default ${most} min 1 max ${most}`),
            );
        } finally {
            c.engine.terminate();
        }
    },
);

test(
    "threads: on four, stop and isready reach an infinite search",
    { skip: NO_THREADS },
    async () => {
        const c = await conversation();
        try {
            c.send(FOUR, "position startpos", "go infinite");
            await c.expect(/info score (?:cp|mate) -?\d+ depth 10 .*/);
            c.send("isready");
            assert.ok(!(await c.expect(/readyok/)).before.some((l) => l.startsWith("bestmove")));
            const sent = performance.now();
            c.send("stop");
            const { match, at } = await c.expect(BESTMOVE);
            assert.ok(START_MOVES.has(match[1]));
            // A bound for a hang, not a speed goal.
            assert.ok(at - sent < 1000, `stop took ${at - sent} ms`);
        } finally {
            c.engine.terminate();
        }
    },
);

// A folder with the build's modules but one: without the files of the build with threads, the
// start names the one it missed; the build without threads still starts there when asked.
for (const missing of ["tolvane-engine-threads.js", "tolvane-thread-node.js"])
    test(`threads: a folder without ${missing} says so`, { skip: NO_THREADS }, async () => {
        const folder = fs.mkdtempSync(path.join(os.tmpdir(), "tolvane-threads-"));
        try {
            for (const file of fs.readdirSync(buildDir))
                if ((file.endsWith(".js") || file === "package.json") && file !== missing)
                    fs.copyFileSync(path.join(buildDir, file), path.join(folder, file));
            const entry = pathToFileURL(path.join(folder, "tolvane-node.js")).href;
            const { default: start } = await import(entry);
            await assert.rejects(
                start(),
                (e) => e instanceof Error && e.message.includes(path.join(folder, missing)),
            );
            const engine = await start({ threads: false });
            assert.equal(engine.threads, 1);
            engine.terminate();
        } finally {
            fs.rmSync(folder, { recursive: true, force: true });
        }
    });
