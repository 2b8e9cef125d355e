// The page in headless chromium, served cross-origin isolated on 127.0.0.1: it loads and starts
// the engine, takes mouse moves and answers them on the clock, promotes, analyses and stops,
// refuses bad FENs without letting the field's text reach the engine, and plays a whole game.
import assert from "node:assert/strict";
import { test } from "node:test";
import { createRequire } from "node:module";
import path from "node:path";

import * as b from "./browser.js";

const require = createRequire(path.join(b.ROOT, "web", "package.json"));
const { Chess } = await import(require.resolve("chess.js"));

const env = b.session();

const sleep = b.sleep;

async function setFen(page, text) {
    await page.$eval("#fen", (el, t) => (el.value = t), text);
    await page.click("#set-fen");
    await page.waitForFunction(() => document.getElementById("fen-message").textContent !== "");
    return page.$eval("#fen-message", (el) => ({
        text: el.textContent,
        error: el.classList.contains("error"),
    }));
}

// The board widget's pieces, as FEN placement, to see what the user sees.
const boardFen = (page) => page.evaluate(() => window.tolvane.board.cg.getFen());

test("the page loads with no console error and the engine answers uciok", async (t) => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    t.diagnostic(`first load to "Engine ready": ${page.loadMs} ms`);
    const { log, isolated } = await page.evaluate(() => ({
        log: window.tolvane.engine.log,
        isolated: window.tolvane.engine.isolated,
    }));
    assert.ok(log.includes("uciok"), "no uciok in the engine's log");
    assert.ok(log.includes("readyok"), "no readyok in the engine's log");
    assert.equal(isolated, true, "the page served with the headers is not cross-origin isolated");
    assert.equal(await page.$eval("#failure", (el) => el.hidden), true);
    await b.screenshot(page, "start-desktop-light");
    const phone = await b.open(env.browser, env.server.url, b.PHONE, { colorScheme: "dark" });
    await b.screenshot(phone, "start-phone-dark");
    // At phone width nothing sticks out sideways, and the board fills the width.
    const fit = await phone.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        screen: window.innerWidth,
        board: document.getElementById("board").getBoundingClientRect().width,
    }));
    assert.ok(
        fit.page <= fit.screen,
        `the page is ${fit.page} px wide on a ${fit.screen} px screen`,
    );
    assert.ok(fit.board >= fit.screen * 0.9, `the board is ${fit.board} px of ${fit.screen}`);
    // The system's dark setting is followed, and the button switches to light and back.
    const theme = () => phone.evaluate(() => document.documentElement.dataset.theme);
    const background = () => phone.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(await theme(), "dark");
    const dark = await background();
    await phone.click("#theme");
    assert.equal(await theme(), "light");
    assert.notEqual(await background(), dark);
    await phone.click("#theme");
    assert.equal(await theme(), "dark");
    // The choice is kept for the next visit: the later pages follow the system again.
    assert.equal(await phone.evaluate(() => localStorage.getItem("theme")), "dark");
    await phone.evaluate(() => localStorage.removeItem("theme"));
    assert.deepEqual(page.errors, []);
    assert.deepEqual(phone.errors, []);
    await page.close();
    await phone.close();
});

test("an engine that cannot start is shown as a message, and the board is still there", async () => {
    /** @type {[string, (page: any) => Promise<unknown>, RegExp][]} */
    const cases = [
        [
            "no WebAssembly",
            (page) => page.evaluateOnNewDocument(() => delete globalThis.WebAssembly),
            /no WebAssembly/,
        ],
        [
            "a blocked worker",
            async (page) => {
                await page.setRequestInterception(true);
                page.on("request", (r) =>
                    r.url().endsWith("tolvane-worker.js") ? r.abort() : r.continue(),
                );
            },
            /could not start/,
        ],
    ];
    for (const [what, setUp, message] of cases) {
        const page = await env.browser.newPage();
        // The engine's files straight from the server, not from the page's offline copy.
        await page.setBypassServiceWorker(true);
        await setUp(page);
        await page.goto(env.server.url, { waitUntil: "load" });
        await page.waitForSelector("#failure:not([hidden])", { timeout: 10000 });
        const text = await page.$eval("#failure", (el) => el.textContent);
        assert.match(text, message, what);
        assert.equal(await page.$eval("#status", (el) => el.textContent), "No engine", what);
        assert.equal(
            await page.$$eval("#board cg-board piece:not(.ghost)", (els) => els.length),
            32,
            `${what}: no board`,
        );
        assert.equal(await page.$eval("#new-game", (el) => el.disabled), true, what);
        await page.close();
    }
});

test("a mouse move gets a legal reply within its budget, both clocks run, take back and resign work", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    await b.newGame(page, { side: "w", tc: "60+0" });
    await sleep(600);
    const before = await b.state(page);
    assert.ok(before.clock.w < 60000 - 400, `White's clock stands at ${before.clock.w}`);
    await b.drag(page, "e2", "e4");
    // The budget of a 1 min clock is about 1.5 s: a reply within 5 s is on time.
    await b.untilPlies(page, 2, 5000);
    let s = await b.state(page);
    const check = new Chess();
    for (const san of s.history) check.move(san); // throws on an illegal move
    assert.equal(s.history[0], "e4");
    assert.ok(s.clock.b < 60000, `Black's clock never ran: ${s.clock.b}`);
    assert.ok(
        s.sent.some((l) => /^go wtime \d+ btime \d+ winc 0 binc 0$/.test(l)),
        "no go with both clocks",
    );
    assert.ok(
        s.sent.includes(`position fen ${new Chess().fen()} moves e2e4`),
        "no position with the move",
    );
    // White's clock runs again while the user thinks.
    const w0 = s.clock.w;
    await sleep(700);
    assert.ok((await b.state(page)).clock.w < w0 - 500, "White's clock stands still");

    // The second move by clicking its two squares.
    await b.clickMove(page, "g1", "f3");
    await b.untilPlies(page, 4, 5000);
    s = await b.state(page);
    assert.equal(s.history[2], "Nf3");
    assert.equal(await boardFen(page), new Chess(s.fen).fen().split(" ")[0]);
    await sleep(400); // the reply's animation
    await b.screenshot(page, "play-desktop-light");

    await page.click("#takeback");
    await b.untilPlies(page, 2);
    assert.equal(await boardFen(page), new Chess((await b.state(page)).fen).fen().split(" ")[0]);

    // Flipped, Black is at the bottom, with its clock.
    await page.click("#flip");
    assert.equal(
        await page.$eval("#board", (el) => el.classList.contains("orientation-black")),
        true,
    );
    assert.equal(await page.$eval("#clock-bottom", (el) => el.dataset.color), "b");
    await page.click("#flip");

    await page.click("#resign");
    s = await b.state(page);
    assert.equal(s.result?.score, "0-1");
    assert.equal(s.result?.reason, "resignation");
    assert.match(await page.$eval("#result", (el) => el.textContent), /Black wins by resignation/);
    assert.match(s.pgn, /\[Result "0-1"\]/);
    assert.match(s.pgn, /\[TimeControl "60\+0"\]/);
    assert.match(s.pgn, /\[Termination "normal"\]/);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("the user's flag falls when the clock runs out, and the game ends on time", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    await b.newGame(page, { side: "w", tc: "custom", minutes: 0.02, increment: 0 });
    await page.waitForFunction(() => window.tolvane.game.result !== null, { timeout: 5000 });
    const s = await b.state(page);
    assert.equal(s.result.score, "0-1");
    assert.equal(s.result.reason, "time");
    assert.equal(s.clock.w, 0);
    assert.match(await page.$eval("#result", (el) => el.textContent), /Black wins by time/);
    assert.equal(await page.$eval("#clock-bottom .time", (el) => el.textContent), "0:00.0");
    assert.match(s.pgn, /\[Termination "time forfeit"\]/);
    assert.match(s.pgn, /\[TimeControl "1\.2\+0"\]/);
    // A finished game takes no more moves from the user.
    await b.drag(page, "e2", "e4");
    assert.equal((await b.state(page)).history.length, 0);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("a promotion asks for its piece and plays the one chosen", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    assert.equal((await setFen(page, "8/P3k3/8/8/8/8/7P/4K3 w - - 0 1")).error, false);
    await b.newGame(page, { side: "w", tc: "movetime", movetime: 0.3 });
    await b.drag(page, "a7", "a8");
    await page.waitForSelector("#promotion[open]");
    await b.screenshot(page, "promotion-desktop");
    // Nothing is played while the choice is open.
    assert.equal((await b.state(page)).history.length, 0);
    // Escape backs out: nothing is played, and the pawn stands on a7 again; then once more.
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => window.tolvane.board.cg.getFen() === "8/P3k3/8/8/8/8/7P/4K3", {
        timeout: 2000,
    });
    assert.equal(await page.$eval("#promotion", (el) => el.open), false);
    assert.equal((await b.state(page)).history.length, 0);
    await b.drag(page, "a7", "a8");
    await page.waitForSelector("#promotion[open]");
    await page.click('#promotion button[data-piece="n"]');
    await b.untilPlies(page, 2, 5000);
    const s = await b.state(page);
    assert.equal(s.history[0], "a8=N");
    assert.ok(
        s.sent.some((l) => / moves a7a8n/.test(l)),
        "the engine was not told of a7a8n",
    );
    assert.ok(s.sent.includes("go movetime 300"));
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("Analyse then Stop gives a bestmove and a variation in SAN that the rules accept", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    const fen = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
    assert.equal((await setFen(page, fen)).error, false);
    await page.click("#analyse");
    // The mate is found at depth 1; the search goes on until it is stopped.
    await page.waitForFunction(() => document.getElementById("a-score").textContent === "#1", {
        timeout: 20000,
    });
    const sent = (await b.state(page)).sent;
    assert.ok(sent.includes("go infinite"), `no go infinite in ${sent.slice(-3)}`);
    // The search holds its answer until it is told.
    await sleep(300);
    assert.ok(
        !(await page.evaluate(() => window.tolvane.engine.log)).some((l) =>
            l.startsWith("bestmove"),
        ),
    );
    await b.screenshot(page, "analysis-desktop-light");
    await page.click("#stop");
    await page.waitForFunction(
        () => document.getElementById("a-best").textContent.startsWith("Best move"),
        { timeout: 5000 },
    );
    const { log, pv, score, best } = await page.evaluate(() => ({
        log: window.tolvane.engine.log,
        pv: [...document.querySelectorAll("#a-pv .pv-move")].map((e) => e.textContent),
        score: document.getElementById("a-score").textContent,
        best: document.getElementById("a-best").textContent,
    }));
    assert.ok(log.includes("> stop"));
    const bestmove = log.find((l) => l.startsWith("bestmove"));
    assert.ok(bestmove, "no bestmove after stop");
    const chess = new Chess(fen);
    chess.move({
        from: bestmove.slice(9, 11),
        to: bestmove.slice(11, 13),
        promotion: bestmove[13],
    });
    assert.equal(best, `Best move: ${chess.history()[0]}`);
    assert.equal(score, "#1", "Qxf7 mates at once");
    assert.ok(pv.length >= 1, "no variation shown");
    const replay = new Chess(fen);
    for (const san of pv) replay.move(san); // throws on a move the rules refuse
    // A move of the variation shown on the board, then the game again.
    await page.click(`#a-pv .pv-move[data-ply="0"]`);
    const afterFirst = new Chess(fen);
    afterFirst.move(pv[0]);
    assert.equal(await boardFen(page), afterFirst.fen().split(" ")[0]);
    await page.click("#back-to-game");
    assert.equal(await boardFen(page), fen.split(" ")[0]);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("the score of a longer search and its variation, at phone width in the dark", async () => {
    const page = await b.open(env.browser, env.server.url, b.PHONE, { colorScheme: "dark" });
    // Black to move: the score is still from White's side.
    const fen = "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4";
    await setFen(page, fen);
    await page.click("#analyse");
    await page.waitForFunction(() => Number(document.getElementById("a-depth").textContent) >= 6, {
        timeout: 20000,
    });
    const { cp, score, pv } = await page.evaluate(() => {
        const log = window.tolvane.engine.log.filter((l) => l.startsWith("info score"));
        return {
            cp: Number(log.at(-1).split(" ")[3]),
            score: document.getElementById("a-score").textContent,
            pv: [...document.querySelectorAll("#a-pv .pv-move")].map((e) => e.textContent),
        };
    });
    // The search runs in its worker: the page's own thread stays free meanwhile.
    const worstDelay = await b.timerLateness(page, 20, 10);
    assert.ok(worstDelay < 250, `a 10 ms timer came ${worstDelay} ms late during the search`);
    const shown = Number(score.replace("−", "-"));
    assert.ok(
        Math.abs(shown + cp / 100) < 1e-9,
        `engine cp ${cp} with Black to move shown as ${score}`,
    );
    const replay = new Chess(fen);
    for (const san of pv) replay.move(san);
    await page.evaluate(() => document.querySelector(".analysis").scrollIntoView());
    await b.screenshot(page, "analysis-phone-dark");
    await page.click("#stop");
    await page.waitForFunction(
        () => !(/** @type {HTMLButtonElement} */ (document.getElementById("analyse")).disabled),
    );
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("a bad FEN is refused and the board kept; the field's text never reaches the engine", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    const start = await boardFen(page);
    const good = "4k3/8/8/8/8/8/8/4K2R w K - 0 1";
    /** @type {[string, RegExp][]} */
    const refused = [
        [
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
            /must be "w" \(White\) or "b" \(Black\), not "x"/,
        ],
        [
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",
            /8 ranks separated by \/.*has 9/,
        ],
        ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 x", /move number .* not "x"/],
        ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1", /Rank 1 .* covers 7 squares/],
        ["R3k3/8/8/8/8/8/8/4K3 w - - 0 1", /Black's king on e8 is in check with White to move/],
        [`${good}\nquit`, /at most six parts.*from "quit" on/],
        [`${good}\nsetoption name Hash value 1`, /at most six parts/],
        [`${good} moves e1g1\nquit`, /at most six parts/],
    ];
    for (const [text, message] of refused) {
        const m = await setFen(page, text);
        assert.ok(m.error, `${JSON.stringify(text)} was accepted`);
        assert.match(m.text, message, JSON.stringify(text));
        assert.equal(await boardFen(page), start, `${JSON.stringify(text)} moved the board`);
        assert.equal((await b.state(page)).fen.split(" ")[0], start);
        await page.$eval("#fen-message", (el) => (el.textContent = ""));
    }
    // A good FEN with line breaks and blanks around it: what is sent is what chess.js wrote.
    const m = await setFen(page, `\n  ${good}  \n`);
    assert.equal(m.error, false, m.text);
    assert.equal(await boardFen(page), "4k3/8/8/8/8/8/8/4K2R");
    // The engine is still there and still answers, on the position as chess.js wrote it.
    await page.evaluate(() => window.tolvane.engine.ready());
    await page.click("#analyse");
    await page.waitForFunction(() => document.getElementById("a-depth").textContent !== "–", {
        timeout: 10000,
    });
    await page.click("#stop");
    const { sent } = await b.state(page);
    // The page's own options (its threads) are sent; the field's lines never are.
    for (const line of sent) {
        assert.ok(!/quit|Hash/.test(line), `sent to the engine: ${JSON.stringify(line)}`);
        assert.ok(!/[\r\n]/.test(line));
    }
    assert.ok(sent.includes(`position fen ${new Chess(good).fen()}`));
    assert.deepEqual(page.errors, []);
    await page.close();
});

// The end the page shows, checked against the rules library's own view of the final position.
export function checkResult(result, pgn) {
    const replay = new Chess();
    replay.loadPgn(pgn); // throws on a PGN that does not parse
    assert.match(pgn, new RegExp(`\\[Result "${result.score}"\\]`));
    switch (result.reason) {
        case "checkmate":
            assert.ok(replay.isCheckmate());
            assert.equal(result.score, replay.turn() === "w" ? "0-1" : "1-0");
            break;
        case "stalemate":
            assert.ok(replay.isStalemate());
            break;
        case "threefold":
            assert.ok(replay.isThreefoldRepetition());
            break;
        case "fifty":
            assert.ok(replay.isDrawByFiftyMoves());
            break;
        case "material":
            assert.ok(replay.isInsufficientMaterial());
            break;
        case "time":
        case "timeMaterial":
            assert.ok(!replay.isGameOver(), "a flag in a finished position");
            break;
        default:
            assert.fail(`an unexpected end: ${result.reason}`);
    }
    return replay;
}

test("a whole game, engine against engine at a fast clock, ends as the rules library says", async (t) => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    await b.newGame(page, { side: "none", tc: "custom", minutes: 10 / 60, increment: 0.05 });
    await page.waitForFunction(() => window.tolvane.game.result !== null, {
        timeout: 240000,
        polling: 500,
    });
    const s = await b.state(page);
    t.diagnostic(`${s.history.length} plies, ${s.result.text}`);
    const replay = checkResult(s.result, s.pgn);
    assert.equal(replay.fen(), s.fen);
    assert.equal(replay.history().length, s.history.length);
    await b.screenshot(page, "game-over-desktop");
    assert.deepEqual(page.errors, []);
    await page.close();
});
