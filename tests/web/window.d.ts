// What the page (web/src/main.js) leaves on window for its browser tests and for the console.
interface Window {
    tolvane: {
        engine: import("../../web/src/engine.js").Engine;
        board: import("../../web/src/board.js").Board;
        control: import("../../web/src/control.js").EngineControl;
        /** every game's end: the result, and who lost it ("user", "engine" or null for a draw) */
        ended: { score: string; reason: string; winner: string | null; loser: string | null }[];
        readonly game: import("../../web/src/game.js").Game;
        readonly view: number | null;
        sounds: import("../../web/src/sounds.js").Sounds;
        editor: import("../../web/src/editor.js").Editor;
        /** the board's moves, the main line and the side lines */
        readonly tree: import("../../web/src/tree.js").MoveTree;
        /** the game review: on, the positions, what each search found and the judgement */
        review: {
            on: boolean;
            at: number;
            positions: { fen: string }[];
            results: ({ cp: number; best: string | null; pv: string[]; depth?: number } | null)[];
            done: any;
            go: string;
            ms: number;
        };
    };
}
