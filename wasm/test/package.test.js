// The npm package as npm packs it from the build folder, installed in a scratch project: what
// Node.js takes by import and by require, what a page's bundle reads (never a Node.js module),
// that every file the modules load is in the package, and what package.json says of itself.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { WAIT_MS, buildDir } from "./engine.js";

const manifest = JSON.parse(fs.readFileSync(path.join(buildDir, "package.json"), "utf8"));
/** @type {string} the scratch project, with the package in node_modules/tolvane */
let project;
/** @type {string} */
let installed;

before(() => {
    project = fs.mkdtempSync(path.join(os.tmpdir(), "tolvane-package-"));
    installed = path.join(project, "node_modules", "tolvane");
    fs.mkdirSync(installed, { recursive: true });
    const pack = spawnSync("npm", ["pack", "--silent", "--pack-destination", project], {
        cwd: buildDir,
        encoding: "utf8",
    });
    assert.equal(pack.status, 0, pack.stderr);
    const tarball = path.join(project, pack.stdout.trim().split("\n").at(-1) ?? "");
    const untar = spawnSync("tar", ["-xzf", tarball, "-C", installed, "--strip-components=1"]);
    assert.equal(untar.status, 0, String(untar.stderr));
    fs.writeFileSync(path.join(project, "package.json"), '{ "type": "module" }\n');
});

after(() => fs.rmSync(project, { recursive: true, force: true }));

/** Runs a script in the scratch project. @param {string} script @param {string} [kind] */
function run(script, kind = "module") {
    const result = spawnSync(process.execPath, [`--input-type=${kind}`, "-e", script], {
        cwd: project,
        encoding: "utf8",
        timeout: WAIT_MS,
    });
    assert.equal(result.status, 0, `${script}\n${result.stderr}`);
    return result.stdout.trim();
}

// The specifiers a module imports (statically or not), and the files it names for new URL(…,
// import.meta.url), as a bundler reads them.
/** @param {string} file */
function importsOf(file) {
    // Comments name no module (a bundler skips them too).
    const source = fs
        .readFileSync(file, "utf8")
        .replace(/\/\*[\s\S]*?\*\//g, "")
        .replace(/^\s*\/\/.*$/gm, "");
    const found = [];
    const patterns = [
        /\bimport\s+(?:[\w*{}\s,]+\s+from\s+)?["']([^"']+)["']/g,
        /\bexport\s+(?:\*|\{[^}]*\})\s+from\s+["']([^"']+)["']/g,
        /\bimport\s*\(\s*["']([^"']+)["']/g,
        /\bnew\s+URL\s*\(\s*["']([^"']+)["']\s*,\s*import\.meta\.url/g,
    ];
    for (const pattern of patterns) for (const m of source.matchAll(pattern)) found.push(m[1]);
    return found;
}

// The engines, as Emscripten wrote them. They load nothing: the one with threads names a worker
// script of Emscripten's own, but the workers it starts are the module's (wasm/threads-pre.js).
const ENGINE = /^tolvane-engine(-threads)?\.js$/;

// Every module reachable from an entry, following relative specifiers; the rest are returned
// as the outside modules the graph needs.
/** @param {string} entry */
function graph(entry) {
    const files = new Set(),
        outside = new Set();
    const visit = (/** @type {string} */ file) => {
        if (files.has(file)) return;
        files.add(file);
        if (ENGINE.test(file)) return;
        for (const imported of importsOf(path.join(installed, file))) {
            if (imported.startsWith("./"))
                visit(path.normalize(path.join(path.dirname(file), imported)));
            else outside.add(imported);
        }
    };
    visit(path.normalize(entry));
    return { files, outside };
}

test("Node.js takes its own entry, by import and by require, with the whole API", () => {
    const imported = run(`
        import Tolvane, * as all from "tolvane";
        const engine = await Tolvane();
        console.log(JSON.stringify([Object.keys(all).sort(), Object.keys(engine).sort()]));
        engine.terminate();`);
    assert.deepEqual(JSON.parse(imported), [
        ["default", "runUci"],
        ["exited", "isolated", "listen", "send", "terminate", "threads"],
    ]);
    // require(esm): the module graph has no top-level await.
    const required = run(
        `const t = require("tolvane"); console.log(typeof t.default, typeof t.runUci);`,
        "commonjs",
    );
    assert.equal(required, "function function");
    // The page's entry, loaded by its path (as a page's folder holds it), hands over to Node.js's.
    const byPath = run(`
        const { default: Tolvane } = await import("./node_modules/tolvane/tolvane.js");
        const engine = await Tolvane({ shared: false });
        console.log(engine.isolated);
        engine.terminate();`);
    assert.equal(byPath, "false");
});

test("a page's bundle reads no Node.js module, and every file a module loads is packed", () => {
    const exports = manifest.exports["."];
    const page = graph(exports.browser);
    assert.equal(exports.default, exports.browser);
    assert.ok(page.files.has("tolvane-worker.js"), "the worker, by new URL");
    assert.ok(page.files.has("tolvane-engine.js"), "the engine, through the worker");
    // The build with threads: its engine and its threads' worker, named by the engine's worker.
    assert.ok(page.files.has("tolvane-engine-threads.js"), "the engine with threads, by new URL");
    assert.ok(page.files.has("tolvane-thread.js"), "the threads' worker, by new URL");
    assert.deepEqual([...page.outside], [], "what the page's files import beyond the package");
    const node = graph(exports.node.default);
    assert.deepEqual([...node.outside].sort(), ["node:fs", "node:worker_threads"]);
    assert.ok(node.files.has("tolvane-thread-node.js"), "Node.js's worker for the threads");
    const launcher = graph(manifest.bin.tolvane);
    for (const file of [...page.files, ...node.files, ...launcher.files])
        assert.ok(manifest.files.includes(file), `${file} is loaded but not in "files"`);
    for (const file of manifest.files)
        assert.ok(fs.existsSync(path.join(installed, file)), `${file} is not in the package`);
    // Each export names a file of the package: the page's folder (tools/web.py) copies them.
    for (const target of Object.values(manifest.exports))
        for (const file of typeof target === "string" ? [target] : Object.values(target))
            assert.ok(
                fs.existsSync(path.join(installed, typeof file === "string" ? file : file.default)),
                JSON.stringify(target),
            );
});

test("package.json exports itself and says where the package comes from and runs", () => {
    const read = run(`
        import { createRequire } from "node:module";
        const require = createRequire(import.meta.url);
        const own = require("tolvane/package.json");
        const { default: json } = await import("tolvane/package.json", { with: { type: "json" } });
        console.log(JSON.stringify([own.name, json.version]));`);
    assert.deepEqual(JSON.parse(read), ["tolvane", manifest.version]);
    assert.match(manifest.homepage, /^https:\/\//);
    assert.equal(manifest.repository.type, "git");
    assert.match(manifest.repository.url, /^git\+https:\/\//);
    // The Node.js versions said are those with require(esm), which the tests run on.
    assert.equal(manifest.engines.node, ">=20.19");
    const [major, minor] = process.versions.node.split(".").map(Number);
    assert.ok(major > 20 || (major === 20 && minor >= 19), process.versions.node);
});
