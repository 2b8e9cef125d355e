// ESLint for the JavaScript around the engine: the module and its worker (wasm/), the page
// (web/src/) and the tests (wasm/test/, tests/web/). Layout is Prettier's business, not ESLint's.
import js from "@eslint/js";
import globals from "globals";

export default [
    { ignores: ["build*/", "**/node_modules/", "dist/", "tests/bundlers/out/"] },
    js.configs.recommended,
    {
        linterOptions: { reportUnusedDisableDirectives: "error" },
        rules: {
            eqeqeq: "error",
            "no-var": "error",
            "prefer-const": "error",
        },
    },
    // The module's entry and its worker for a page; what they share with Node.js's; Node.js's own.
    {
        files: ["wasm/tolvane.js", "wasm/tolvane-worker.js"],
        languageOptions: { globals: { ...globals.browser, ...globals.worker } },
    },
    {
        files: ["wasm/tolvane-link.js", "wasm/tolvane-io.js"],
        languageOptions: { globals: { ...globals.browser, ...globals.worker, ...globals.node } },
    },
    {
        files: [
            "wasm/tolvane-node.js",
            "wasm/tolvane-worker-node.js",
            "wasm/tolvane-uci.js",
            "wasm/bench/*.js",
        ],
        languageOptions: { globals: globals.node },
    },
    {
        files: ["web/src/**/*.js", "tests/bundlers/app/*.js"],
        languageOptions: { globals: globals.browser },
    },
    // Tests run under Node.js, and hand functions to the page to run there.
    {
        files: ["wasm/test/**/*.js", "tests/web/**/*.js", "tests/bundlers/*.js"],
        languageOptions: { globals: { ...globals.node, ...globals.browser } },
    },
];
