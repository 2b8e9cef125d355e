// The page as people use it, not as a script does: random sequences of actions (New game, Take
// back, Resign, Flip, Analyse, Stop, Set FEN, moves by mouse and by the move box, a change of
// side, level or clock, the page's questions answered either way, stepping through the game, a
// reload) with random delays of 0-300 ms between them, in headless chromium, with the isolation
// headers and without them, side by side. After each sequence the invariant: a running game goes
// on (when none runs, a new one is started: it must go on too), meaning the engine answers within
// its budget plus a margin, and no engine has lost on time in any game that ended.
//
// TOLVANE_WALK sets the number of sequences in each mode, and TOLVANE_WALK_SEED replays a walk;
// a failure prints both, and the actions of the sequence that failed. TOLVANE_WALK_LOG names a
// file for every action and how long it took.
import assert from "node:assert/strict";
import { appendFileSync } from "node:fs";
import { test } from "node:test";

import * as b from "./browser.js";

const SEQUENCES = Number(process.env.TOLVANE_WALK ?? 150);
const SEED = Number(process.env.TOLVANE_WALK_SEED ?? Date.now() % 2 ** 31);
// What may pass between the end of the engine's budget and its move on the board: the message
// from the worker, the page's own work, and a search let go that still has to see its stop.
// Generous, so that only a game that does not go on fails.
const MARGIN_MS = 2500;
// A file that gets every action of the walk, with the time it took.
const LOG = process.env.TOLVANE_WALK_LOG;

// A small seeded generator (mulberry32), so that a failing walk can be walked again.
function generator(seed) {
    let a = seed >>> 0;
    const next = () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
    };
    return {
        next,
        int: (n) => Math.floor(next() * n),
        pick: (list) => list[Math.floor(next() * list.length)],
    };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Positions to set up: playable ones, finished ones (a mate, a stalemate, a dead position, a
// fifty-move count at 100), one with castling rights the pieces cannot have, and a bad FEN.
const FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "8/P3k3/8/8/8/8/7P/4K3 w - - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 100 80",
    "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
];

// The clocks the walk picks: short, so that a game's turns come quickly and a flag is near.
const CLOCKS = [
    { tc: "60+0" },
    { tc: "custom", minutes: 0.25, increment: 0 },
    { tc: "custom", minutes: 0.1, increment: 0.1 },
    { tc: "movetime", movetime: 0.2 },
    // Fields out of range: refused with a message, the game as it was.
    { tc: "custom", minutes: 0, increment: 0 },
    { tc: "custom", minutes: 1, increment: 1e6 },
];

// A click that a user could not make (a hidden control) is not made.
async function click(page, selector) {
    try {
        await page.click(selector);
    } catch (err) {
        if (!/not visible|not clickable|No element/.test(err.message)) throw err;
    }
}

async function setField(page, selector, value) {
    await page.$eval(
        selector,
        (el, v) => {
            const input = /** @type {HTMLInputElement} */ (el);
            input.value = String(v);
            input.dispatchEvent(new Event("change", { bubbles: true }));
        },
        value,
    );
}

const legalMoves = (page) =>
    page.evaluate(() =>
        window.tolvane.game.chess
            .moves({ verbose: true })
            .map((m) => ({ from: m.from, to: m.to, san: m.san })),
    );

// Into the move box as a user types: a click into it first (a modal question open takes the
// click, and the typing then goes nowhere, as a user's would).
async function typeMove(page, text) {
    await page.$eval("#move-input", (el) => {
        /** @type {HTMLInputElement} */ (el).value = "";
    });
    await click(page, "#move-input");
    await page.keyboard.type(text);
    await page.keyboard.press("Enter");
}

// Each action: its name and what it does. A modal question or promotion choice takes the
// page's clicks while open: the walk's other clicks then land on it and are ignored.
/** @type {[string, number, (page: any, r: any) => Promise<unknown>][]} */
const ACTIONS = [
    ["new game", 6, (page) => click(page, "#new-game")],
    ["take back", 3, (page) => click(page, "#takeback")],
    ["resign", 1, (page) => click(page, "#resign")],
    ["flip", 1, (page) => click(page, "#flip")],
    ["analyse", 2, (page) => click(page, "#analyse")],
    ["stop", 2, (page) => click(page, "#stop")],
    ["back to the game", 1, (page) => click(page, "#back-to-game")],
    ["yes", 3, (page) => b.answer(page, true)],
    ["no", 2, (page) => b.answer(page, false)],
    [
        "promote",
        2,
        async (page, r) => {
            if (await page.$eval("#promotion", (el) => el.open))
                await click(page, `#promotion button[data-piece="${r.pick("qrbn")}"]`);
        },
    ],
    [
        "step",
        2,
        (page, r) => page.keyboard.press(r.pick(["ArrowLeft", "ArrowRight", "Home", "End"])),
    ],
    [
        "set fen",
        2,
        async (page, r) => {
            await page.$eval("#fen", (el, t) => (el.value = t), r.pick(FENS));
            await click(page, "#set-fen");
        },
    ],
    [
        "side",
        2,
        (page, r) => page.select("#side", r.pick(["w", "b", "random", "none"])).catch(() => {}),
    ],
    [
        "level",
        2,
        (page, r) =>
            page.select("#level", r.pick(["600", "1000", "1400", "2000", "full"])).catch(() => {}),
    ],
    [
        "clock",
        2,
        async (page, r) => {
            const c = r.pick(CLOCKS);
            if (c.minutes !== undefined) await setField(page, "#custom-minutes", c.minutes);
            if (c.increment !== undefined) await setField(page, "#custom-increment", c.increment);
            if (c.movetime !== undefined) await setField(page, "#movetime", c.movetime);
            await page.select("#time-control", c.tc).catch(() => {});
        },
    ],
    [
        "move",
        8,
        async (page, r) => {
            const moves = await legalMoves(page);
            const m = moves.length && r.next() < 0.9 ? r.pick(moves) : null;
            const from = m?.from ?? r.pick("abcdefgh") + r.pick("12345678");
            const to = m?.to ?? r.pick("abcdefgh") + r.pick("12345678");
            const how = r.int(3);
            if (how === 0) await b.clickMove(page, from, to);
            else if (how === 1) await b.drag(page, from, to);
            else await typeMove(page, m ? m.san : `${from}${to}`);
            return `${["click", "drag", "type"][how]} ${from}${to}`;
        },
    ],
    [
        "reload",
        1,
        async (page, r) => {
            await page.reload({ waitUntil: "load" });
            await b.untilReady(page).catch(() => {});
            // The page starts with its own settings; a resumed game brings its own.
            await fastClock(page);
            await click(page, r.next() < 0.7 ? "#resume-yes" : "#resume-no");
        },
    ],
];
const WEIGHT = ACTIONS.reduce((sum, [, w]) => sum + w, 0);

function pickAction(r) {
    let x = r.next() * WEIGHT;
    for (const action of ACTIONS) if ((x -= action[1]) < 0) return action;
    return ACTIONS[0];
}

// A fast clock in the settings, as the walk starts and after a reload.
async function fastClock(page) {
    await setField(page, "#custom-minutes", 0.25);
    await setField(page, "#custom-increment", 0);
    await page.select("#time-control", "custom");
}

// What the engine may spend on its move from its clock now (the engine's rule: inc + time/40,
// never more than time - 25 ms), or the move time; a search that began earlier has less left.
function budget(s) {
    if (s.tc.movetime) return s.tc.movetime;
    return Math.max(0, Math.min(s.tc.inc + s.clock / 40, s.clock - 25));
}

const gameState = (page) =>
    page.evaluate(() => {
        const g = window.tolvane.game;
        return {
            running: g.playing && !g.over,
            engineToMove: g.engineToMove,
            userToMove: g.playing && !g.over && g.players[g.turn] === "user",
            plies: g.chess.history().length,
            tc: g.tc,
            clock: g.remaining(g.turn),
            fen: g.fen,
        };
    });

// No engine lost on time in the games that ended since the last look.
async function noEngineFlag(page) {
    const ended = await page.evaluate(() => window.tolvane.ended.splice(0));
    for (const e of ended)
        assert.ok(
            !(e.reason === "time" && e.loser === "engine"),
            `the engine lost on time: ${e.text}`,
        );
}

// The invariant, after a sequence: a running game goes on.
async function goesOn(page, r, stats) {
    // A question left open is answered, either way; a promotion left open is given up.
    await b.answer(page, r.next() < 0.5);
    await page.keyboard.press("Escape");
    await noEngineFlag(page);
    let s = await gameState(page);
    if (!s.running) {
        // A game that ends at once (set up from a finished position) is no game to go on.
        await page.$eval("#fen", (el, t) => (el.value = t), FENS[0]);
        await click(page, "#set-fen");
        await b.answer(page, true);
        await click(page, "#new-game");
        await b.answer(page, true);
        s = await gameState(page);
        if (!s.running) {
            // The clock fields were left out of range: a clock that is in range, then.
            await fastClock(page);
            await b.answer(page, true);
            await click(page, "#new-game");
            await b.answer(page, true);
            s = await gameState(page);
        }
        assert.ok(s.running, "New game started no game");
    }
    if (s.userToMove) {
        const moves = await legalMoves(page);
        const typed = r.pick(moves).san;
        await typeMove(page, typed);
        const after = await gameState(page);
        if (!after.running) return; // the move ended the game, or came after the flag
        if (after.plies <= s.plies) {
            const why = await page.evaluate(() => ({
                message: document.getElementById("move-message").textContent,
                focus: document.activeElement?.id,
            }));
            assert.fail(`the move box did not play ${typed} in ${s.fen}: ${JSON.stringify(why)}`);
        }
        // The engine may have answered already.
        if (after.plies > s.plies + 1) return noEngineFlag(page);
        s = after;
    }
    const allowed = budget(s) + MARGIN_MS;
    const t0 = Date.now();
    try {
        await page.waitForFunction(
            (plies) => {
                const g = window.tolvane.game;
                return g.chess.history().length > plies || g.over;
            },
            { timeout: allowed, polling: 20 },
            s.plies,
        );
    } catch {
        const status = await page.$eval("#status", (el) => el.textContent);
        assert.fail(
            `the engine did not move within ${Math.round(allowed)} ms in ${s.fen} ` +
                `(status "${status}", engine ${await page.evaluate(() => window.tolvane.control.state)})`,
        );
    }
    const waited = Date.now() - t0;
    stats.worst = Math.max(stats.worst, waited - budget(s));
    await noEngineFlag(page);
}

async function walk(isolation, seed, t) {
    const server = await b.serve({ isolation });
    const browser = await b.launch();
    const r = generator(seed);
    const mode = isolation ? "isolated" : "not isolated";
    const stats = { sequences: 0, actions: 0, worst: -Infinity };
    const started = Date.now();
    try {
        const page = await b.open(browser, server.url, b.DESKTOP);
        await fastClock(page);
        for (let i = 0; i < SEQUENCES; i++) {
            const done = [];
            try {
                const length = 2 + r.int(5);
                for (let j = 0; j < length; j++) {
                    const [name, , act] = pickAction(r);
                    done.push(name);
                    const t0 = Date.now();
                    const detail = await act(page, r);
                    if (LOG)
                        appendFileSync(
                            LOG,
                            `${mode} ${i} ${name} ${detail ?? ""} ${Date.now() - t0} ms\n`,
                        );
                    stats.actions++;
                    await sleep(r.int(301));
                }
                const t0 = Date.now();
                await goesOn(page, r, stats);
                if (LOG) appendFileSync(LOG, `${mode} ${i} goes on ${Date.now() - t0} ms\n`);
                assert.deepEqual(page.errors, [], "errors on the page");
            } catch (err) {
                err.message =
                    `${isolation ? "isolated" : "not isolated"}, seed ${seed}, sequence ${i} ` +
                    `(${done.join(", ")}): ${err.message}`;
                throw err;
            }
            stats.sequences++;
        }
    } finally {
        await browser.close();
        server.close();
    }
    t.diagnostic(
        `${isolation ? "isolated" : "not isolated"}: ${stats.sequences} sequences, ` +
            `${stats.actions} actions in ${((Date.now() - started) / 1000).toFixed(0)} s; the ` +
            `engine's latest move came ${Math.round(stats.worst)} ms past its budget`,
    );
}

test(
    `a random walk of ${SEQUENCES} sequences in each mode never freezes a game (seed ${SEED})`,
    { concurrency: 2 },
    async (t) => {
        await Promise.all([
            t.test("with the isolation headers", () => walk(true, SEED, t)),
            t.test("without them", () => walk(false, SEED + 1, t)),
        ]);
    },
);
