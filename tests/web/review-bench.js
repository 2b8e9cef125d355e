// How long the page's game review takes: one 40-move game (80 positions and its start) reviewed
// at the page's default effort in headless chromium, on an isolated page (the engine with
// threads) at each number of threads given, with the longest task on the page's thread meanwhile.
//
// usage: node tests/web/review-bench.js [threads...]   (default: 1 4; make web first)
import * as b from "./browser.js";

// A game the engine played against itself at one of its levels, so that it has the usual mix
// of quiet moves and mistakes.
const GAME =
    "1. Nc3 Nc6 2. e4 Nf6 3. Nh3 e5 4. a3 a6 5. b4 h6 6. Be2 Be7 7. Rb1 O-O 8. Bc4 b5 9. Be2 d6 " +
    "10. Rb2 Nd4 11. O-O Nxe2+ 12. Qxe2 Bxh3 13. gxh3 Qc8 14. Qe3 Rd8 15. Qg3 c5 16. Qd3 Qe6 " +
    "17. Rb1 d5 18. exd5 e4 19. dxe6 exd3 20. exf7+ Kf8 21. bxc5 Rac8 22. cxd3 Rxc5 23. f4 Rc7 " +
    "24. d4 Rxd4 25. Re1 Rxf4 26. Re3 Bc5 27. Kg2 Bxe3 28. dxe3 Rh4 29. Bb2 Kxf7 30. Rc1 Rc5 " +
    "31. Na2 Rxc1 32. Nxc1 Ne4 33. Ne2 Nd2 34. Ng3 Ra4 35. Nf5 Ne4 36. Kf1 b4 37. Ke2 Ra5 " +
    "38. Nxg7 bxa3 39. Ba1 Rc5 40. Bd4 a2 *";

const threads = process.argv.slice(2).map(Number);
const server = await b.serve();
const browser = await b.launch();
try {
    for (const n of threads.length ? threads : [1, 4]) {
        const page = await b.open(browser, server.url, b.DESKTOP);
        const listed = await page.evaluate(() =>
            window.tolvane.engine.log.find((l) => l.startsWith("option name Threads")),
        );
        await page.evaluate(
            (n) => window.tolvane.engine.send(`setoption name Threads value ${n}`),
            n,
        );
        await page.$eval("#pgn-input", (el, t) => /** @type {any} */ (el.value = t), GAME);
        await page.click("#load-pgn");
        const longest = await b.watchLongTasks(page);
        const effort = await page.$eval("#review-effort", (el) => /** @type {any} */ (el).value);
        const started = Date.now();
        await page.click("#review");
        await page.waitForFunction(() => window.tolvane.review.done, { timeout: 600000 });
        const wall = (Date.now() - started) / 1000;
        const longestTask = await longest();
        const r = await page.evaluate(() => ({
            positions: window.tolvane.review.positions.length,
            ms: window.tolvane.review.ms,
            depths: window.tolvane.review.results.map((x) => x?.depth ?? 0).filter(Boolean),
            refused: window.tolvane.engine.log.filter((l) => l.startsWith("setoption(")),
        }));
        const depth = r.depths.reduce((a, d) => a + d, 0) / r.depths.length;
        console.log(
            `threads ${n}: ${r.positions} positions at "${effort}" in ${wall.toFixed(1)} s ` +
                `(the page's own count ${(r.ms / 1000).toFixed(1)} s); longest task ` +
                `${longestTask.toFixed(0)} ms; mean depth ${depth.toFixed(1)}; ` +
                `the engine's "${listed}"${r.refused.length ? `, refused: ${r.refused}` : ""}; ` +
                `errors: ${page.errors.length ? page.errors.join(" | ") : "none"}`,
        );
        await page.close();
    }
} finally {
    await browser.close();
    await server.close();
}
