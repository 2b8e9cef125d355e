// What the page (web/src/main.js) leaves on window for its browser tests and for the console.
interface Window {
    tolvane: {
        engine: import("../../web/src/engine.js").Engine;
        board: import("../../web/src/board.js").Board;
        readonly game: import("../../web/src/game.js").Game;
    };
}
