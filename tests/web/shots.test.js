// The analysis board as the README shows it, at phone and desktop width: three lines with their
// arrows and bar, a reviewed game with its graph and marks, and the board editor. Each shot is
// taken in a window tall enough for the whole page, so that what lies below the board is seen too
// (a full-page shot of a shorter window would draw the board's arrows where the window's layout
// had them); the test checks only that each view came up without a console error.
import assert from "node:assert/strict";
import path from "node:path";
import { mkdirSync } from "node:fs";
import { test } from "node:test";

import * as b from "./browser.js";

const env = b.session();

// The Opera Game: short, known, and lost by Black move after move.
const OPERA =
    '[White "Morphy"]\n[Black "Duke Karl / Count Isouard"]\n[Event "Paris"]\n[Date "1858.??.??"]\n' +
    '[Result "1-0"]\n\n1. e4 e5 2. Nf3 d6 3. d4 Bg4 4. dxe5 Bxf3 5. Qxf3 dxe5 6. Bc4 Nf6 ' +
    "7. Qb3 Qe7 8. Nc3 c6 9. Bg5 b5 10. Nxb5 cxb5 11. Bxb5+ Nbd7 12. O-O-O Rd8 13. Rxd7 Rxd7 " +
    "14. Rd1 Qe6 15. Bxd7+ Nxd7 16. Qb8+ Nxb8 17. Rd8# 1-0";
const MIDDLEGAME = "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16";

// The window, or at phone width the part of the page that the view is about (`part`: a selector,
// or "to " and one for the page from its top down to that), since on a phone the board and a
// panel far below it make no one picture.
/** @param {any} page @param {string} name @param {string | null} part */
async function shot(page, name, part) {
    mkdirSync(b.SHOTS, { recursive: true });
    // The board's pieces come to rest first.
    await new Promise((resolve) => setTimeout(resolve, 400));
    const file = path.join(b.SHOTS, `${name}.png`);
    if (part?.startsWith("to ")) {
        // From the top of the page down to the part's end.
        await page.evaluate(() => window.scrollTo(0, 0));
        const bottom = await page.$eval(part.slice(3), (el) => el.getBoundingClientRect().bottom);
        const width = await page.evaluate(() => document.documentElement.clientWidth);
        await page.screenshot({ path: file, clip: { x: 0, y: 0, width, height: bottom + 12 } });
    } else if (part) await (await page.$(part)).screenshot({ path: file });
    else await page.screenshot({ path: file });
}

for (const [width, viewport, phone] of /** @type {[string, any, boolean][]} */ ([
    ["desktop", { ...b.DESKTOP, height: 1800 }, false],
    ["phone", { ...b.PHONE, height: 3000 }, true],
]))
    test(`the analysis board, a reviewed game and the editor at ${width} width`, async () => {
        const page = await b.open(env.browser, env.server.url, viewport);
        await page.select("#lines", "3");
        await page.$eval("#fen", (el, f) => /** @type {any} */ (el.value = f), MIDDLEGAME);
        await page.click("#set-fen");
        await page.click("#analyse");
        await page.waitForFunction(
            () =>
                document.querySelectorAll("#a-lines .line").length === 3 &&
                Number(document.getElementById("a-depth")?.textContent) >= 12,
            { timeout: 30000 },
        );
        await page.click("#stop");
        await shot(page, `lines-${width}`, phone ? "to #a-best" : null);

        await page.$eval("#pgn-input", (el, t) => /** @type {any} */ (el.value = t), OPERA);
        await page.click("#load-pgn");
        await page.select("#review-effort", "go movetime 200");
        await page.click("#review");
        await page.waitForFunction(() => window.tolvane.review.done, { timeout: 60000 });
        // The board at the first marked move, as a reader of the review looks at it.
        await page.click("#review-marks button");
        await page.evaluate(() => window.scrollTo(0, 0));
        await shot(page, `review-${width}`, phone ? "#review-result" : null);

        await page.click("#editor summary");
        await page.waitForFunction(
            () => /** @type {HTMLDetailsElement} */ (document.getElementById("editor")).open,
        );
        await page.evaluate(() => document.getElementById("editor")?.scrollIntoView());
        await shot(page, `editor-${width}`, phone ? "#editor" : null);
        assert.deepEqual(page.errors, []);
        await page.close();
    });
