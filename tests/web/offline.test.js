// The page offline and as an app, in headless chromium: after one visit the service worker has
// the page, its libraries and the engine, so that with the server gone the page loads again,
// cross-origin isolated as before, and plays; a new release (another version in sw.js) installs
// beside the old one, the page offers the reload that puts it in place, and the old copy goes;
// the manifest makes the page installable.
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import * as b from "./browser.js";

let browser, folder;
before(async () => {
    browser = await b.launch();
    // A copy of the page, to be served, stopped and released anew.
    folder = mkdtempSync(path.join(tmpdir(), "tolvane-offline-"));
    cpSync(b.FOLDER, folder, { recursive: true });
});
after(async () => {
    await browser?.close();
    rmSync(folder, { recursive: true, force: true });
});

const version = (dir) =>
    readFileSync(path.join(dir, "sw.js"), "utf8").match(/^const VERSION = "([^"]+)";$/m)?.[1];

// The page under the control of its service worker, every file of the release in its cache.
async function controlled(page) {
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, {
        timeout: 15000,
    });
    return page.evaluate(async () => {
        const names = await caches.keys();
        const cache = await caches.open(names[0]);
        return { names, files: (await cache.keys()).length };
    });
}

async function playsOn(page) {
    await b.newGame(page, { side: "w", tc: "movetime", movetime: 0.2 });
    await b.clickMove(page, "e2", "e4");
    await b.untilPlies(page, 2, 10000);
}

test("after one visit the page loads and plays with the server gone, and a new release replaces the old", async (t) => {
    let server = await b.serve({ folder });
    const page = await b.open(browser, server.url, b.DESKTOP);
    t.diagnostic(`first load to "Engine ready": ${page.loadMs} ms`);
    const files = JSON.parse(
        readFileSync(path.join(folder, "sw.js"), "utf8").match(/^const FILES = (.*);$/m)?.[1] ??
            "[]",
    );
    const first = await controlled(page);
    assert.deepEqual(first.names, [`tolvane-${version(folder)}`]);
    assert.equal(first.files, files.length, "not every file is kept");
    for (const f of ["./", "index.html", "main.js", "lib/chess.js", "lib/chessground.js"])
        assert.ok(files.includes(f), `${f} is not kept`);
    assert.ok(
        files.some((f) => f.startsWith("engine/")),
        "the engine is not kept",
    );

    // The network gone: the page loads from its copy, isolated still, and plays.
    await server.close();
    const started = Date.now();
    await page.reload({ waitUntil: "load" });
    await b.untilReady(page);
    t.diagnostic(`offline reload to "Engine ready": ${Date.now() - started} ms`);
    assert.equal(await page.evaluate(() => window.crossOriginIsolated), true);
    assert.equal(await page.evaluate(() => window.tolvane.engine.isolated), true);
    await playsOn(page);
    assert.deepEqual(page.errors, [], "offline, the page missed a file");
    page.errors.length = 0;

    // A new release on the same address: another version, another page.
    const old = version(folder);
    const swFile = path.join(folder, "sw.js");
    writeFileSync(
        swFile,
        readFileSync(swFile, "utf8").replace(
            `const VERSION = "${old}";`,
            'const VERSION = "next";',
        ),
    );
    const index = path.join(folder, "index.html");
    writeFileSync(
        index,
        readFileSync(index, "utf8").replace(
            "<title>Tolvane</title>",
            "<title>Tolvane next</title>",
        ),
    );
    server = await b.serve({ folder, port: server.port });
    try {
        await page.evaluate(() =>
            navigator.serviceWorker.getRegistration().then((r) => r?.update()),
        );
        await page.waitForSelector("#update:not([hidden])", { timeout: 15000 });
        // Until the user takes it, the old release stays: the game in progress with it.
        assert.equal(await page.title(), "Tolvane");
        await page.click("#update-reload");
        await page.waitForFunction(() => document.title === "Tolvane next", { timeout: 15000 });
        await b.untilReady(page);
        const next = await controlled(page);
        assert.deepEqual(next.names, ["tolvane-next"], "the old release's copy stayed");
        // The game in progress came through the reload.
        assert.equal(await page.$eval("#resume", (el) => el.hidden), false);
        await page.click("#resume-yes");
        assert.equal(await page.evaluate(() => window.tolvane.game.chess.history().length), 2);
        assert.deepEqual(page.errors, []);
    } finally {
        await page.close();
        await server.close();
    }
});

test("the manifest and its icon make the page installable", async () => {
    const server = await b.serve();
    try {
        const page = await b.open(browser, server.url, b.DESKTOP);
        await controlled(page);
        const cdp = await page.createCDPSession();
        const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
        assert.deepEqual(installabilityErrors, []);
        const { errors, data } = await cdp.send("Page.getAppManifest");
        assert.deepEqual(errors, []);
        const manifest = JSON.parse(data ?? "{}");
        assert.equal(manifest.name, "Tolvane");
        assert.equal(manifest.display, "standalone");
        for (const icon of manifest.icons) {
            const res = await page.evaluate(
                (src) => fetch(src).then((r) => [r.status, r.headers.get("content-type")]),
                icon.src,
            );
            assert.deepEqual(res, [200, "image/svg+xml"], icon.src);
        }
        assert.deepEqual(page.errors, []);
        await page.close();
    } finally {
        await server.close();
    }
});
