// The smaller things, in headless chromium: clock fields checked with a message; the board's
// coordinates readable on both square colours and never under a piece; a phone on its side with
// both clocks on the screen; the engine's thinking and Analyse kept from the user during their
// own game; the engine log from its newest line, without the search's current moves unless
// asked. And the screenshots at phone width (upright and on its side) and desktop width, light
// and dark.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as b from "./browser.js";

const env = b.session();

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const LANDSCAPE = {
    width: 844,
    height: 390,
    deviceScaleFactor: 2,
    isMobile: true,
    hasTouch: true,
};

async function setField(page, selector, value) {
    await page.$eval(
        selector,
        (el, v) => {
            /** @type {HTMLInputElement} */ (el).value = String(v);
        },
        value,
    );
}

test("the clock fields take 1 s to 3 h and increments to 60 s, and say what is wrong", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    await page.select("#time-control", "custom");
    /** @type {[string, string, string, RegExp][]} */
    // prettier-ignore
    const refused = [
        // field, minutes, increment, the message
        ["#custom-minutes", "0", "1", /clock must be from 1 second/],
        ["#custom-minutes", "-5", "1", /clock must be from 1 second/],
        ["#custom-minutes", "", "1", /clock must be from 1 second/],
        ["#custom-minutes", "1000000000", "1", /to 3 hours/],
        ["#custom-increment", "2", "1000000", /increment must be from 0 s to 60 s/],
    ];
    for (const [field, minutes, increment, message] of refused) {
        await setField(page, "#custom-minutes", minutes);
        await setField(page, "#custom-increment", increment);
        await page.click("#new-game");
        assert.match(await page.$eval("#clock-message", (el) => el.textContent), message, minutes);
        assert.equal(await page.$eval(field, (el) => el.getAttribute("aria-invalid")), "true");
        assert.equal(await page.evaluate(() => window.tolvane.game.playing), false, "a game began");
    }
    await page.select("#time-control", "movetime");
    await setField(page, "#movetime", "0.01");
    await page.click("#new-game");
    assert.match(await page.$eval("#clock-message", (el) => el.textContent), /from 0\.1 s/);
    // Set right, the message goes and the game begins.
    await page.select("#time-control", "custom");
    await setField(page, "#custom-minutes", "0.5");
    await setField(page, "#custom-increment", "0");
    await page.click("#new-game");
    assert.equal(await page.$eval("#clock-message", (el) => el.textContent), "");
    assert.equal(
        await page.$eval("#custom-minutes", (el) => el.getAttribute("aria-invalid")),
        null,
    );
    assert.deepEqual(await page.evaluate(() => window.tolvane.game.tc), { base: 30000, inc: 0 });
    assert.deepEqual(page.errors, []);
    await page.close();
});

// The contrast of two colours as the accessibility guidelines reckon it, 1 to 21.
function contrast(a, b) {
    const lum = ([r, g, bl]) =>
        [r, g, bl]
            .map((v) => v / 255)
            .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
            .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
    const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
}

// The pixels of part of the page, read back in the page itself from a screenshot: for each box
// (in the window's pixels, as getBoundingClientRect gives them, inside the clip) its RGBA values.
// A screenshot's clip is in the document's pixels: the page may have scrolled (a click on a
// button below the fold scrolls it into view).
async function pixels(page, clip, boxes) {
    const scroll = await page.evaluate(() => ({ x: scrollX, y: scrollY }));
    const png = await page.screenshot({
        clip: { ...clip, x: clip.x + scroll.x, y: clip.y + scroll.y },
        encoding: "base64",
    });
    return page.evaluate(
        async (png, clip, boxes) => {
            const img = new Image();
            img.src = `data:image/png;base64,${png}`;
            await img.decode();
            const canvas = Object.assign(document.createElement("canvas"), {
                width: img.width,
                height: img.height,
            });
            const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext("2d"));
            ctx.drawImage(img, 0, 0);
            const scale = img.width / clip.width;
            return boxes.map((box) => [
                ...ctx.getImageData(
                    Math.round((box.x - clip.x) * scale),
                    Math.round((box.y - clip.y) * scale),
                    Math.max(1, Math.round(box.width * scale)),
                    Math.max(1, Math.round(box.height * scale)),
                ).data,
            ]);
        },
        png,
        clip,
        boxes,
    );
}

test("the coordinates read on both square colours and stand above the pieces", async () => {
    for (const [viewport, scheme] of [
        [b.DESKTOP, "light"],
        [b.PHONE, "dark"],
    ]) {
        const page = await b.open(env.browser, env.server.url, /** @type {any} */ (viewport), {
            colorScheme: /** @type {string} */ (scheme),
        });
        for (const flip of [false, true]) {
            if (flip) await page.click("#flip");
            await sleep(250);
            const board = await page.$eval("#board", (el) => {
                const r = el.getBoundingClientRect();
                return { x: r.x, y: r.y, width: r.width, height: r.height };
            });
            // The square colours as drawn: the middle of an empty dark square and a light one.
            const middles = [];
            for (const sq of ["a3", "b3"]) {
                const c = await b.squareCenter(page, sq);
                middles.push({ x: c.x, y: c.y, width: 1, height: 1 });
            }
            const [dark, light] = (await pixels(page, board, middles)).map((p) => p.slice(0, 3));
            const squareColour = { dark, light };
            const coords = await page.$$eval("#board coords coord", (els) =>
                els.map((el) => {
                    const r = el.getBoundingClientRect();
                    return {
                        text: el.textContent,
                        kind: el.classList.contains("coord-light") ? "light" : "dark",
                        colour: getComputedStyle(el).color.match(/\d+/g).slice(0, 3).map(Number),
                        box: { x: r.x, y: r.y, width: r.width, height: r.height },
                    };
                }),
            );
            assert.equal(coords.length, 16);
            for (const c of coords) {
                const ratio = contrast(c.colour, squareColour[c.kind]);
                assert.ok(
                    ratio >= 4.5,
                    `${c.text} on a ${c.kind} square: contrast ${ratio.toFixed(2)} (flipped ${flip})`,
                );
            }
            // Above the pieces: hiding the coordinates changes what is drawn where they stand,
            // also on the squares of the first and last ranks, which have pieces.
            const boxes = coords.map((c) => c.box);
            const seen = await pixels(page, board, boxes);
            await page.addStyleTag({ content: "#board coords { visibility: hidden }" });
            const without = await pixels(page, board, boxes);
            for (const [i, c] of coords.entries())
                assert.notDeepEqual(
                    seen[i],
                    without[i],
                    `${c.text} is under a piece (flipped ${flip})`,
                );
            await page.evaluate(() => document.querySelector("style:last-of-type")?.remove());
        }
        assert.deepEqual(page.errors, []);
        await page.close();
    }
});

test("a phone on its side shows the whole board and both clocks", async () => {
    const page = await b.open(env.browser, env.server.url, LANDSCAPE);
    await b.newGame(page, { side: "w", tc: "60+0" });
    const seen = await page.evaluate(() => {
        const rect = (id) => {
            const r = document.getElementById(id).getBoundingClientRect();
            return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height };
        };
        return {
            height: innerHeight,
            width: innerWidth,
            page: document.documentElement.scrollWidth,
            top: rect("clock-top"),
            bottom: rect("clock-bottom"),
            board: rect("board"),
        };
    });
    for (const [what, r] of Object.entries({
        "the top clock": seen.top,
        "the bottom clock": seen.bottom,
        "the board": seen.board,
    })) {
        assert.ok(
            r.top >= 0 && r.bottom <= seen.height,
            `${what}: ${r.top}-${r.bottom} of ${seen.height}`,
        );
        assert.ok(r.left >= 0 && r.right <= seen.width, `${what} sticks out sideways`);
    }
    assert.ok(seen.board.height >= seen.height * 0.8, `the board is ${seen.board.height} px high`);
    assert.ok(seen.page <= seen.width, "the page is wider than the screen");
    assert.deepEqual(page.errors, []);
    await page.close();
});

const shownLine = (page) =>
    page.evaluate(() => ({
        depth: document.getElementById("a-depth").textContent,
        pv: document.getElementById("a-pv").textContent,
        note: !(/** @type {HTMLElement} */ (document.getElementById("thinking-hidden")).hidden),
        analyse: /** @type {HTMLButtonElement} */ (document.getElementById("analyse")).disabled,
    }));

test("in a game against the engine its thinking and Analyse wait for the end, or the user's say", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    await b.newGame(page, { side: "w", tc: "60+0" });
    await b.clickMove(page, "e2", "e4");
    await b.untilPlies(page, 2, 5000);
    const infos = await page.evaluate(
        () => window.tolvane.engine.log.filter((l) => l.startsWith("info score")).length,
    );
    assert.ok(infos > 0, "the engine said nothing of its search");
    // The user's turn: nothing of the engine's line, and no Analyse.
    assert.deepEqual(await shownLine(page), { depth: "–", pv: "", note: true, analyse: true });
    // Asked for, the engine's last line is there; then hidden again.
    await page.click("#show-thinking");
    let shown = await shownLine(page);
    assert.notEqual(shown.depth, "–");
    assert.ok(shown.pv.length > 0 && !shown.note && shown.analyse);
    await page.click("#show-thinking");
    assert.equal((await shownLine(page)).depth, "–");
    // The game over, the line shows, and Analyse is there.
    await page.click("#resign");
    shown = await shownLine(page);
    assert.notEqual(shown.depth, "–");
    assert.equal(shown.analyse, false);
    // The engine against itself: nobody to keep it from.
    await b.newGame(page, { side: "none", tc: "movetime", movetime: 0.3 });
    await page.waitForFunction(() => window.tolvane.game.chess.history().length >= 1, {
        timeout: 5000,
    });
    await page.waitForFunction(() => document.getElementById("a-depth").textContent !== "–", {
        timeout: 5000,
    });
    assert.equal((await shownLine(page)).note, false);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("the engine log opens at its newest line, without the search's current moves unless asked", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    await page.click("#analyse");
    await page.waitForFunction(
        () => window.tolvane.engine.log.filter((l) => l.includes("currmove")).length > 0,
        { timeout: 15000 },
    );
    await page.click("#stop");
    await page.waitForFunction(() => document.getElementById("a-best").textContent !== "");
    await page.click(".log summary");
    await sleep(100);
    const log = () =>
        page.$eval("#log", (el) => ({
            text: el.textContent,
            atEnd: el.scrollTop + el.clientHeight >= el.scrollHeight - 2,
            scrolls: el.scrollHeight > el.clientHeight,
        }));
    let seen = await log();
    assert.ok(seen.scrolls, "too short a log to tell where it opens");
    assert.ok(seen.atEnd, "the log opened away from its newest line");
    assert.match(seen.text, /bestmove \S+/);
    assert.match(seen.text.split("\n").at(-1), /^bestmove /);
    assert.doesNotMatch(seen.text, /currmove/);
    await page.click("#log-all");
    await sleep(100);
    seen = await log();
    assert.match(seen.text, /info currmove \S+ currmovenumber \d+/);
    assert.ok(seen.atEnd);
    assert.deepEqual(page.errors, []);
    await page.close();
});

// The page as a user sees it mid-game, at each width and in each theme, for the eye and the
// README: left in build-web-shots/.
test("screenshots at phone width, upright and on its side, and at desktop width, light and dark", async () => {
    /** @type {[string, any][]} */
    const widths = [
        ["phone", b.PHONE],
        ["phone-landscape", LANDSCAPE],
        ["desktop", b.DESKTOP],
    ];
    for (const [name, viewport] of widths)
        for (const scheme of ["light", "dark"]) {
            const page = await b.open(env.browser, env.server.url, viewport, {
                colorScheme: scheme,
            });
            await b.newGame(page, { side: "w", tc: "60+0" });
            for (const [i, move] of ["e4", "Nf3", "Bc4"].entries()) {
                await page.click("#move-input");
                await page.keyboard.type(move);
                await page.keyboard.press("Enter");
                await page.waitForFunction(
                    (n) =>
                        window.tolvane.game.chess.history().length >= n || window.tolvane.game.over,
                    { timeout: 15000 },
                    2 * i + 2,
                );
            }
            await page.evaluate(() => window.scrollTo(0, 0));
            await sleep(300);
            await b.screenshot(page, `${name}-${scheme}`);
            assert.deepEqual(page.errors, []);
            await page.close();
        }
});
