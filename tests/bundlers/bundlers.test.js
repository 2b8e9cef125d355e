// The npm package as JavaScript developers take it: packed from the WebAssembly build
// (TOLVANE_WASM_DIR, by default build-wasm/) and installed in node_modules here, then a page that
// does `import Tolvane from "tolvane"` (app/) built for production by Vite and by webpack, each
// with no setting for the package, and run in headless Chromium with and without the isolation
// headers; and TypeScript, which must see every export of both entries. The tools are this
// folder's development dependencies (npm ci); nothing is fetched while the tests run.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { before, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import zlib from "node:zlib";

import { pageReport, skip } from "../../wasm/test/page-report.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.TOLVANE_WASM_DIR || path.join(here, "..", "..", "build-wasm");
const installed = path.join(here, "node_modules", "tolvane");
const out = path.join(here, "out");

// The package as npm packs it, so that what is tested is what is published.
before(() => {
    for (const tool of ["vite", "webpack", "typescript"])
        assert.ok(
            fs.existsSync(path.join(here, "node_modules", tool)),
            `no ${tool} in ${here}/node_modules: npm ci there`,
        );
    fs.rmSync(installed, { recursive: true, force: true });
    fs.mkdirSync(installed, { recursive: true });
    fs.mkdirSync(out, { recursive: true });
    const pack = spawnSync("npm", ["pack", "--silent", "--pack-destination", out], {
        cwd: buildDir,
        encoding: "utf8",
    });
    assert.equal(pack.status, 0, `npm pack in ${buildDir}: ${pack.stderr}`);
    const tarball = path.join(out, pack.stdout.trim().split("\n").at(-1) ?? "");
    const untar = spawnSync("tar", ["-xzf", tarball, "-C", installed, "--strip-components=1"]);
    assert.equal(untar.status, 0, String(untar.stderr));
});

// The files a build wrote, with their sizes as served and gzipped.
/** @param {string} folder */
function sizes(folder) {
    return fs
        .readdirSync(folder, { recursive: true, withFileTypes: true })
        .filter((entry) => entry.isFile())
        .map((entry) => {
            const file = path.join(entry.parentPath, entry.name);
            const bytes = fs.readFileSync(file);
            return {
                file: path.relative(folder, file),
                bytes: bytes.length,
                gzip: zlib.gzipSync(bytes).length,
            };
        });
}

/** @param {import("node:test").TestContext} t @param {string} folder */
function reportSizes(t, folder) {
    const files = sizes(folder);
    const kib = (/** @type {number} */ n) => `${(n / 1024).toFixed(1)} KiB`;
    for (const { file, bytes, gzip } of files)
        t.diagnostic(`${file}: ${kib(bytes)} (${kib(gzip)} gzipped)`);
    const total = files.reduce((sum, f) => sum + f.bytes, 0);
    const gzip = files.reduce((sum, f) => sum + f.gzip, 0);
    t.diagnostic(`in all: ${kib(total)} (${kib(gzip)} gzipped)`);
    return files;
}

// Each bundle, isolated or not, runs the engine (isolated, the build with threads, whose
// engine and workers the bundle must have too): the page's report says what it heard.
/** @param {string} folder */
async function checkPages(folder) {
    for (const isolation of [true, false]) {
        const r = await pageReport(folder, { isolation });
        const what = `${isolation ? "isolated" : "not isolated"}: ${JSON.stringify(r)}`;
        assert.equal(r.error, undefined, what);
        assert.equal(r.isolated, isolation, what);
        // The build with threads where memory is shared, with four of them started.
        assert.equal(r.threads > 1, isolation, what);
        if (isolation) assert.equal(r.four, "readyok", what);
        assert.equal(r.id, "id name Tolvane 3.4", what);
        assert.match(r.depth, /^bestmove [a-h][1-8][a-h][1-8]/, what);
        assert.equal(r.isready, "readyok", what);
        assert.match(r.stop, /^bestmove [a-h][1-8][a-h][1-8]/, what);
        assert.deepEqual(r.exited, { reason: "quit", status: 0 }, what);
    }
}

test("Vite's production build of the page runs the engine, with no setting", async (t) => {
    const { build, createLogger, version } = await import("vite");
    t.diagnostic(`Vite ${version}`);
    const folder = path.join(out, "vite");
    // What Vite would warn of: nothing.
    const warnings = [];
    const logger = createLogger("warn");
    logger.warn = (message) => void warnings.push(message);
    logger.warnOnce = logger.warn;
    await build({
        root: path.join(here, "app"),
        configFile: false,
        customLogger: logger,
        build: { outDir: folder, emptyOutDir: true },
    });
    assert.deepEqual(warnings, [], "Vite's warnings");
    const files = reportSizes(t, folder);
    // The worker is a file of its own, with the engine inside it.
    assert.ok(
        files.some((f) => /worker/.test(f.file) && f.bytes > 100000),
        JSON.stringify(files),
    );
    if (!skip) await checkPages(folder);
});

test("webpack's production build of the page runs the engine, with no setting", async (t) => {
    const { default: webpack } = await import("webpack");
    const { default: config } = await import(
        pathToFileURL(path.join(here, "webpack.config.js")).href
    );
    t.diagnostic(`webpack ${webpack.version}`);
    const stats = await new Promise((resolve, reject) =>
        webpack(config, (err, result) => (err ? reject(err) : resolve(result))),
    );
    const info = stats.toJson({ all: false, errors: true, warnings: true });
    assert.deepEqual(info.errors, [], "webpack's errors");
    assert.deepEqual(info.warnings, [], "webpack's warnings");
    const folder = config.output.path;
    // webpack writes no page: this one loads the bundle as an application's would.
    fs.writeFileSync(
        path.join(folder, "index.html"),
        '<!doctype html>\n<meta charset="utf-8">\n<script src="main.js"></script>\n',
    );
    const files = reportSizes(t, folder);
    assert.ok(
        files.some((f) => f.bytes > 100000),
        JSON.stringify(files),
    );
    if (!skip) await checkPages(folder);
});

// Every export of each entry and every member of the engine, as they are at run time, written
// out in TypeScript; tsc fails on any that the declarations leave out, under the resolution of a
// bundler (the page's entry) and of Node.js (its own, with runUci).
test("TypeScript sees every export of both entries, and every member of the engine", async () => {
    const node = await import(pathToFileURL(path.join(installed, "tolvane-node.js")).href);
    const page = await import(pathToFileURL(path.join(installed, "tolvane.js")).href);
    const engine = await node.default();
    const members = Object.keys(engine);
    engine.terminate();
    const uses = (/** @type {object} */ entry) =>
        [
            'import * as all from "tolvane";',
            'import Tolvane, { type TolvaneEngine, type TolvaneExit } from "tolvane";',
            "declare const engine: TolvaneEngine;",
            ...Object.keys(entry).map((name) => `void all.${name};`),
            ...members.map((name) => `void engine.${name};`),
            "const started: Promise<TolvaneEngine> = Tolvane({ shared: false });",
            "const end: Promise<TolvaneExit> = engine.exited;",
            "export { started, end };",
        ].join("\n") + "\n";
    const folder = path.join(out, "types");
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    /** @type {[string, object, object][]} */
    const cases = [
        ["bundler", page, { module: "esnext", moduleResolution: "bundler" }],
        ["nodenext", node, { module: "nodenext", moduleResolution: "nodenext" }],
    ];
    for (const [name, entry, resolution] of cases) {
        fs.writeFileSync(path.join(folder, `${name}.mts`), uses(entry));
        const config = {
            compilerOptions: { ...resolution, target: "es2022", strict: true, noEmit: true },
            files: [`${name}.mts`],
        };
        fs.writeFileSync(path.join(folder, `tsconfig.${name}.json`), JSON.stringify(config));
        const tsc = spawnSync(
            process.execPath,
            [
                path.join(here, "node_modules", "typescript", "bin", "tsc"),
                "-p",
                `tsconfig.${name}.json`,
            ],
            { cwd: folder, encoding: "utf8" },
        );
        assert.equal(tsc.status, 0, `${name}:\n${tsc.stdout}${tsc.stderr}`);
    }
    assert.ok(Object.keys(node).includes("runUci") && !Object.keys(page).includes("runUci"));
});
