// A game against the engine at a level, in headless chromium: the level picker, the options the
// engine is sent before each search (the level for the game's moves, full strength for every
// analysis), the level beside the engine's clock and in the PGN, a game at the lowest level
// played to its end, and the level kept with the game over a reload and asked about before it
// changes during one.
import assert from "node:assert/strict";
import { test } from "node:test";
import { createRequire } from "node:module";
import path from "node:path";

import * as b from "./browser.js";

const require = createRequire(path.join(b.ROOT, "web", "package.json"));
const { Chess } = await import(require.resolve("chess.js"));

const env = b.session();

// Every line the module is sent from now on, in window.sent: the page's log keeps only its
// last lines, and a game fills it with the engine's.
const record = (page) =>
    page.evaluate(() => {
        const worker = window.tolvane.engine.worker;
        const send = worker.send.bind(worker);
        /** @type {string[]} */
        const sent = [];
        /** @type {any} */ (window).sent = sent;
        worker.send = (/** @type {string} */ line) => {
            sent.push(line);
            send(line);
        };
    });
const sentLines = (page) => page.evaluate(() => /** @type {any} */ (window).sent);

// Each go with the strength that the options sent before it left the engine at: its level, or
// "full". The engine starts at full strength.
function strengths(sent) {
    let limit = false;
    let elo = null;
    const searches = [];
    for (const line of sent) {
        const m = line.match(/^setoption name (UCI_LimitStrength|UCI_Elo) value (\S+)$/);
        if (m?.[1] === "UCI_LimitStrength") limit = m[2] === "true";
        else if (m) elo = Number(m[2]);
        else if (line.startsWith("go ")) searches.push({ go: line, at: limit ? elo : "full" });
    }
    return searches;
}

const tag = (pgn, name) => pgn.match(new RegExp(`\\[${name} "([^"]*)"\\]`))?.[1] ?? null;

// The test's own move as a user makes it, in the move box: a mate if there is one, else a
// capture, else any move (so that the game ends soon).
const userMove = (page) =>
    page.evaluate(() => {
        const moves = window.tolvane.game.chess.moves({ verbose: true });
        const pick = (list) => list[Math.floor(Math.random() * list.length)];
        const mates = moves.filter((m) => m.san.endsWith("#"));
        const captures = moves.filter((m) => m.captured);
        const m = pick(mates.length ? mates : captures.length ? captures : moves);
        const input = /** @type {HTMLInputElement} */ (document.getElementById("move-input"));
        input.value = m.lan;
        /** @type {HTMLFormElement} */ (document.getElementById("move-form")).requestSubmit();
    });

test("a game at the lowest level ends with a result, its PGN carries the level, and the analysis after it is at full strength", async (t) => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    const name = await page.evaluate(() => window.tolvane.engine.name);
    assert.equal(await page.$eval("#level", (el) => el.value), "full", "not full strength");
    assert.deepEqual(await page.$$eval("#level option", (os) => os.map((o) => o.textContent)), [
        "600",
        "800",
        "1000",
        "1200",
        "1400",
        "1600",
        "1800",
        "2000",
        "Full strength",
    ]);
    await record(page);
    await page.select("#level", "600");
    await b.newGame(page, { side: "w", tc: "180+2" });
    assert.equal(await page.evaluate(() => window.tolvane.game.level), 600);

    // The level beside the engine's clock, and a screenshot of the game with its picker, some
    // moves in (or at the end of a game that ends sooner).
    let shot = false;
    const look = async () => {
        shot = true;
        assert.equal(
            await page.$eval("#clock-top .who", (el) => el.textContent),
            `Black · ${name} · 600`,
        );
        assert.equal(await page.$eval("#clock-bottom .who", (el) => el.textContent), "White · You");
        // The engine's move drawn to its end.
        await b.sleep(400);
        await b.screenshot(page, "level-desktop-light");
    };
    const started = Date.now();
    for (;;) {
        await page.waitForFunction(
            () => window.tolvane.game.over || window.tolvane.game.userToMove,
            { timeout: 15000, polling: 10 },
        );
        const plies = await page.evaluate(() => window.tolvane.game.chess.history().length);
        if (plies >= 10 && !shot) await look();
        if (await page.evaluate(() => window.tolvane.game.over)) break;
        await userMove(page);
    }
    if (!shot) await look();
    const s = await b.state(page);
    t.diagnostic(`${s.history.length} plies in ${Date.now() - started} ms: ${s.result.text}`);
    assert.ok(!["time", "timeMaterial"].includes(s.result.reason), `a flag: ${s.result.text}`);
    assert.equal(tag(s.pgn, "BlackElo"), "600");
    assert.equal(tag(s.pgn, "WhiteElo"), null);
    assert.equal(tag(s.pgn, "Event"), "Game on the Tolvane page, the engine at level 600");
    assert.equal(tag(s.pgn, "Result"), s.result.score);
    const replay = new Chess();
    replay.loadPgn(s.pgn);
    assert.equal(replay.fen(), s.fen);

    // Every move of the engine's was searched at 600.
    const game = strengths(await sentLines(page));
    assert.ok(game.length >= s.history.length / 2 - 1, `${game.length} searches`);
    assert.deepEqual(
        game.filter((x) => x.at !== 600),
        [],
        "a move of the game searched at another strength",
    );

    // The analysis after it: at full strength, as its lines show (a level's search weighs several
    // lines, each numbered), though the game was at 600. Of the game's first position: its end
    // may have nothing to search, or a mate found at once.
    await page.click("#first");
    await page.click("#analyse");
    await page.waitForFunction(() => Number(document.getElementById("a-depth").textContent) >= 8, {
        timeout: 20000,
    });
    await page.click("#stop");
    await page.waitForFunction(() => window.tolvane.control.state === "idle", { timeout: 10000 });
    const all = strengths(await sentLines(page));
    assert.deepEqual(all.at(-1), { go: "go infinite", at: "full" });
    const log = await page.evaluate(() => window.tolvane.engine.log);
    const since = log.lastIndexOf("> go infinite");
    const scored = log.slice(since).filter((l) => /^info .*\bscore\b/.test(l));
    assert.ok(scored.length > 0, "no line of the analysis");
    assert.deepEqual(
        scored.filter((l) => /\bmultipv\b/.test(l)),
        [],
        "a level's search",
    );

    // And the next game at the level again: its first search at 600.
    await b.newGame(page, { side: "b", tc: "180+2" });
    await b.untilPlies(page, 1, 10000);
    assert.deepEqual(strengths(await sentLines(page)).at(-1)?.at, 600);
    assert.equal(await page.$eval("#clock-bottom .who", (el) => el.textContent), "Black · You");
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("the level is picked by keyboard, kept with the game over a reload, and asked about before it changes one", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    const name = await page.evaluate(() => window.tolvane.engine.name);
    // By keyboard: from the side's picker, Tab reaches the level's (its name is checked with the
    // others' in keyboard.test.js), and typing a level picks it.
    await page.focus("#side");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.id), "level");
    await page.keyboard.type("1000");
    assert.equal(await page.$eval("#level", (el) => el.value), "1000");

    // A game at 1000, the engine White: its move, the user's, its answer; then a reload.
    await b.newGame(page, { side: "b", tc: "300+3" });
    await b.untilPlies(page, 1, 10000);
    await userMove(page);
    await b.untilPlies(page, 3, 10000);
    await page.reload({ waitUntil: "load" });
    await b.untilReady(page);
    assert.match(
        await page.$eval("#resume-text", (el) => el.textContent),
        /you played Black, the engine at level 1000, 5 min \+ 3 s, 3 moves in/,
    );
    await record(page);
    await page.click("#resume-yes");
    assert.equal(await page.evaluate(() => window.tolvane.game.level), 1000);
    assert.equal(await page.$eval("#level", (el) => el.value), "1000");
    assert.equal(
        await page.$eval("#clock-top .who", (el) => el.textContent),
        `White · ${name} · 1000`,
    );
    assert.equal(tag((await b.state(page)).pgn, "WhiteElo"), "1000");
    // The new engine is put at the level before its first move.
    await userMove(page);
    await b.untilPlies(page, 5, 10000);
    assert.deepEqual(
        strengths(await sentLines(page)).map((x) => x.at),
        [1000],
    );

    // A change of level during the game asks first: "no" keeps the game and the picker as they
    // were, "yes" starts a new game at the new level.
    const id = await page.evaluate(() => window.tolvane.game.id);
    for (const yes of [false, true]) {
        await page.select("#level", "1400");
        await page.waitForSelector("#ask[open]");
        assert.match(
            await page.$eval("#ask-text", (el) => el.textContent),
            /^Start a new game, you playing Black, the engine at level 1400, 5 min \+ 3 s\? /,
        );
        await b.answer(page, yes);
        const now = await page.evaluate(() => ({
            id: window.tolvane.game.id,
            level: window.tolvane.game.level,
            picked: /** @type {HTMLSelectElement} */ (document.getElementById("level")).value,
        }));
        assert.deepEqual(
            now,
            yes ? { id: now.id, level: 1400, picked: "1400" } : { id, level: 1000, picked: "1000" },
            `answered ${yes ? "yes" : "no"}`,
        );
        if (yes) assert.notEqual(now.id, id);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
});
