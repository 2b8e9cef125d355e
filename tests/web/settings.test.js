// The page's own settings in headless chromium: the sounds (off until turned on, kept over a
// reload, one for each move, capture, check and game's end, by the counter the page keeps, and
// silent without a console error where the browser has no audio) and the engine's threads (half
// the processors by default, up to the engine's most, sent before the next search at full
// strength, one for a level's game, kept; only 1 on a page without isolation).
import assert from "node:assert/strict";
import { test } from "node:test";

import * as b from "./browser.js";

const isolated = b.session();
const plain = b.session({ isolation: false });

const played = (page) => page.evaluate(() => ({ ...window.tolvane.sounds.played }));

async function setFen(page, fen) {
    const id = await page.evaluate(() => window.tolvane.game.id);
    await page.$eval("#fen", (el, fen) => /** @type {HTMLTextAreaElement} */ (el.value = fen), fen);
    await page.click("#set-fen");
    await b.answer(page, true);
    await page.waitForFunction((id) => window.tolvane.game.id !== id, {}, id);
}

async function typeMove(page, move) {
    const plies = await page.evaluate(() => window.tolvane.game.chess.history().length);
    await page.$eval(
        "#move-input",
        (el, m) => /** @type {HTMLInputElement} */ (el.value = m),
        move,
    );
    await page.click("#move-play");
    await page.waitForFunction(
        (n) => window.tolvane.game.chess.history().length > n,
        { timeout: 5000 },
        plies,
    );
}

test("sounds are off until turned on, then each move, capture, check and end has one, kept over a reload", async () => {
    const page = await b.open(isolated.browser, isolated.server.url, b.DESKTOP);
    assert.equal(await page.$eval("#sounds", (el) => el.checked), false);
    await typeMove(page, "e4");
    assert.deepEqual(await played(page), { move: 0, capture: 0, check: 0, end: 0 });

    await page.click("#sounds");
    /** @type {[string, string, string[]][]} position, move, the sounds it makes */
    const cases = [
        ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Nf3", ["move"]],
        ["4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "exd5", ["capture"]],
        ["4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "Ra8+", ["check"]],
        // A capture that checks sounds as a check.
        ["r3k3/8/8/8/8/8/8/R3K3 w Qq - 0 1", "Rxa8+", ["check"]],
    ];
    for (const [fen, move, kinds] of cases) {
        await setFen(page, fen);
        const before = await played(page);
        await typeMove(page, move);
        const after = await played(page);
        const expected = { ...before };
        for (const k of kinds) expected[k]++;
        assert.deepEqual(after, expected, `${fen} ${move}`);
    }
    // A game's end: the mate is a check, then the end.
    await setFen(page, "6k1/5ppp/8/8/8/8/8/R3K3 w Q - 0 1");
    await b.newGame(page, { side: "w", tc: "300+3" });
    const before = await played(page);
    await typeMove(page, "Ra8#");
    await page.waitForFunction(() => window.tolvane.game.over);
    const after = await played(page);
    assert.deepEqual(after, { ...before, check: before.check + 1, end: before.end + 1 });

    // Kept over a reload, on and then off.
    for (const on of [true, false]) {
        await page.reload({ waitUntil: "load" });
        await b.untilReady(page);
        assert.equal(await page.$eval("#sounds", (el) => el.checked), on);
        assert.equal(await page.evaluate(() => window.tolvane.sounds.on), on);
        if (on) await page.click("#sounds");
    }
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("without audio, or with audio that refuses to start, the sounds are silent and say nothing", async () => {
    /** @type {[string, () => void][]} */
    const browsers = [
        ["no Web Audio", () => delete (/** @type {any} */ (window).AudioContext)],
        [
            "an AudioContext that throws",
            () => {
                /** @type {any} */ (window).AudioContext = function () {
                    throw new DOMException("no audio device", "NotSupportedError");
                };
            },
        ],
    ];
    for (const [what, setUp] of browsers) {
        const page = await b.open(isolated.browser, isolated.server.url, b.DESKTOP, {
            ready: false,
        });
        await page.evaluateOnNewDocument(setUp);
        await page.reload({ waitUntil: "load" });
        await b.untilReady(page);
        if (!(await page.$eval("#sounds", (el) => el.checked))) await page.click("#sounds");
        await setFen(page, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        const before = await played(page);
        await typeMove(page, "d4");
        assert.equal((await played(page)).move, before.move + 1, what);
        assert.equal(await page.evaluate(() => window.tolvane.sounds.context), null, what);
        assert.deepEqual(page.errors, [], what);
        await page.close();
    }
});

// Every line sent to the engine from now on, in window.sent (the log keeps only its last lines).
const record = (page) =>
    page.evaluate(() => {
        const worker = window.tolvane.engine.worker;
        const send = worker.send.bind(worker);
        /** @type {any} */ (window).sent = [];
        worker.send = (/** @type {string} */ line) => {
            /** @type {any} */ (window).sent.push(line);
            send(line);
        };
    });
const sentLines = (page) =>
    page.evaluate(() => /** @type {string[]} */ (/** @type {any} */ (window).sent));
// The Threads value each go was sent after, in order.
function threadsPerSearch(sent) {
    let threads = 1;
    const searches = [];
    for (const line of sent) {
        const m = line.match(/^setoption name Threads value (\d+)$/);
        if (m) threads = Number(m[1]);
        else if (line.startsWith("go ")) searches.push(threads);
    }
    return searches;
}

async function analyseOnce(page) {
    await page.click("#analyse");
    await page.waitForFunction(() => window.tolvane.control.state === "analysing");
    await page.click("#stop");
    await page.waitForFunction(() => window.tolvane.control.state === "idle");
}

// A page whose browser reports this many processors.
async function withCores(browser, url, cores) {
    const page = await b.open(browser, url, b.DESKTOP, { ready: false });
    await page.evaluateOnNewDocument((n) => {
        Object.defineProperty(navigator, "hardwareConcurrency", { get: () => n });
    }, cores);
    await page.reload({ waitUntil: "load" });
    await b.untilReady(page);
    await page.waitForFunction(
        () => !(/** @type {HTMLSelectElement} */ (document.getElementById("threads")).disabled),
    );
    return page;
}

test("the threads are half the processors by default, up to the engine's most, sent before the next search, one at a level, kept", async () => {
    // [processors, the default]
    for (const [cores, threads] of [
        [1, 1],
        [2, 1],
        [8, 4],
        [15, 7],
        [64, 16],
    ]) {
        const page = await withCores(isolated.browser, isolated.server.url, cores);
        const picker = await page.$eval("#threads", (el) => ({
            value: /** @type {HTMLSelectElement} */ (el).value,
            max: /** @type {HTMLSelectElement} */ (el).options.length,
        }));
        assert.deepEqual(picker, { value: String(threads), max: 16 }, `${cores} processors`);
        await page.close();
    }

    const page = await withCores(isolated.browser, isolated.server.url, 8);
    await record(page);
    await analyseOnce(page);
    // Picked, it goes with the next search, and stays over a reload.
    await page.select("#threads", "2");
    await analyseOnce(page);
    await analyseOnce(page);
    assert.deepEqual(threadsPerSearch(await sentLines(page)), [4, 2, 2]);
    assert.equal((await sentLines(page)).filter((l) => /Threads value 2/.test(l)).length, 1);
    await page.reload({ waitUntil: "load" });
    await b.untilReady(page);
    assert.equal(await page.$eval("#threads", (el) => el.value), "2");

    // A level's game searches on one thread, the analysis after it on the threads picked.
    await record(page);
    await page.select("#level", "600");
    await b.newGame(page, { side: "none", tc: "movetime", movetime: 0.1 });
    await page.waitForFunction(() => window.tolvane.game.chess.history().length >= 2, {
        timeout: 10000,
    });
    await page.select("#level", "full");
    await b.answer(page, true);
    await page.waitForFunction(
        () => window.tolvane.game.level === null && window.tolvane.game.chess.history().length >= 1,
        { timeout: 10000 },
    );
    const per = threadsPerSearch(await sentLines(page));
    assert.deepEqual(per.slice(0, 2), [1, 1], "a level's search on threads");
    assert.equal(per.at(-1), 2, "full strength on one thread after a level");
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("a page without isolation offers one thread, and sends none, whatever was kept", async () => {
    const page = await b.open(plain.browser, plain.server.url, b.DESKTOP);
    await page.evaluate(() => localStorage.setItem("tolvane.setting.threads", "4"));
    await page.reload({ waitUntil: "load" });
    await b.untilReady(page);
    assert.deepEqual(
        await page.$eval("#threads", (el) =>
            [.../** @type {HTMLSelectElement} */ (el).options].map((o) => o.value),
        ),
        ["1"],
    );
    assert.equal(await page.$eval("#threads", (el) => el.disabled), true);
    await record(page);
    await analyseOnce(page);
    assert.ok(!(await sentLines(page)).some((l) => /Threads/.test(l)));
    assert.deepEqual(page.errors, []);
    await page.close();
});
