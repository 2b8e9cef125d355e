// ESLint for the JavaScript around the engine: the module and its worker (wasm/), the page
// (web/src/) and the tests (wasm/test/, tests/web/). Layout is Prettier's business, not ESLint's.
import js from "@eslint/js";
import globals from "globals";

export default [
    { ignores: ["build*/", "**/node_modules/", "dist/"] },
    js.configs.recommended,
    {
        linterOptions: { reportUnusedDisableDirectives: "error" },
        rules: {
            eqeqeq: "error",
            "no-var": "error",
            "prefer-const": "error",
        },
    },
    // The module runs in a page and under Node.js; the worker in a Web Worker and a worker thread.
    {
        files: ["wasm/tolvane.js", "wasm/tolvane-worker.js"],
        languageOptions: { globals: { ...globals.browser, ...globals.worker, ...globals.node } },
    },
    { files: ["wasm/tolvane-uci.js"], languageOptions: { globals: globals.node } },
    { files: ["web/src/**/*.js"], languageOptions: { globals: globals.browser } },
    // Tests run under Node.js, and hand functions to the page to run there.
    {
        files: ["wasm/test/**/*.js", "tests/web/**/*.js"],
        languageOptions: { globals: { ...globals.node, ...globals.browser } },
    },
];
