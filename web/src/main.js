// The page: wires the controls to the game, the board, the engine and the analysis view. Every
// action changes the page's own state at once (no click waits for the engine), then update()
// draws the page, keeps the game in storage and tells control what the engine is wanted on now;
// control alone starts, swaps and stops searches. So clicks in any order and at any speed leave
// the engine on the move when it is its turn.
import { Chess } from "chess.js";
import { EngineControl, State } from "./control.js";
import { Engine, noise } from "./engine.js";
import { Board } from "./board.js";
import { Game, LEVELS, MAX_LINE_MOVES, readLevel, readTimeControl } from "./game.js";
import { AnalysisView, parseInfo, pvToSan, whiteCp } from "./analysis.js";
import { MoveTree, openPgn, readPgn, readTags } from "./tree.js";
import { MARKS, graph, judgeGame } from "./review.js";
import { readFen } from "./position.js";
import { readTyped } from "./typed.js";
import { moveWords, sideWords } from "./words.js";
import { ask } from "./ask.js";
import { forget, keep, kept, keepSetting, setting } from "./store.js";
import { goOffline } from "./offline.js";
import { loadOpenings, openingOfPositions, showOpening } from "./openings.js";
import { Editor } from "./editor.js";
import { Sounds } from "./sounds.js";
import { defaultThreads, maxThreads, readThreads } from "./threads.js";

// The log shows at most this many of its lines.
const LOG_SHOWN = 400;

// The page's own elements, by id: index.html has each, of the kind its use here says.
const $ = (/** @type {string} */ id) => /** @type {any} */ (document.getElementById(id));

// The level picker offers the game's levels, weakest first, before its "Full strength".
$("level").prepend(...LEVELS.map((elo) => new Option(String(elo), String(elo))));

const engine = new Engine();
const control = new EngineControl(engine);
let game = new Game();
// The board's moves as a tree (tree.js): its main line is the game's moves, kept so by update();
// side lines are the user's, made on a free board or a finished game from an earlier position.
let tree = new MoveTree(game.startFen);
// The game the tree follows: another game gets a tree of its own.
let treeGame = game;
// The move shown, as the path of moves to it from the start ([] for the start); null for the
// game as it stands, which follows the game's new moves.
/** @type {import("./tree.js").MoveNode[] | null} */
let cursor = null;
// The tags of a game loaded from PGN, written back when it is copied; null for the page's own.
/** @type {Map<string, string> | null} */
let tags = null;
// The games of the PGN text last read, when it held several, to choose from.
/** @type {import("./tree.js").PgnEntry[]} */
let pgnGames = [];
// The game review: on while its searches run; run is a number each review makes new, so that an
// answer of a cancelled one is dropped; at the position it is on, results what each search found
// (the White-side score, the best move, the line), done the judgement once all are in.
const review = {
    on: false,
    run: 0,
    at: 0,
    /** @type {{ path: import("./tree.js").MoveNode[], fen: string }[]} */
    positions: [],
    /** @type {({ cp: number, best: string | null, pv: string[], depth?: number } | null)[]} */
    results: [],
    /** @type {any} */
    done: null,
    go: "go movetime 500",
    started: 0,
    ms: 0,
};
// A move of the engine's variation is on the board in place of the game.
let previewing = false;
// The user's Analyse: whether it is on, and a number each press makes new, so that Analyse after
// a Stop is a new search of the same position.
const analysis = { on: false, press: 0 };
// The settings the running game was started with: a change the user takes back restores them.
let settings = readSettings();
/** @type {{ game: Game, settings: any } | null} a game kept from the last visit, offered back */
let offer = null;
// What the status line says in Idle instead of the game's state (an engine's illegal answer).
let notice = "";
// What the live region says after this update: the moves and the end, in words.
/** @type {string[]} */
let spoken = [];
/** @type {object | null} the result last announced */
let announced = null;
// Every game's end, for the browser tests: its reason and who lost it.
const ended = [];

const board = new Board($("board"), $("board-keys"), $("promotion"), userMove);
const lines = new AnalysisView(
    {
        depth: $("a-depth"),
        score: $("a-score"),
        nodes: $("a-nodes"),
        speed: $("a-speed"),
        lines: $("a-lines"),
        best: $("a-best"),
        hiddenNote: $("thinking-hidden"),
    },
    preview,
    () => drawEval(),
);
// How many lines an analysis shows (MultiPV), 1 to 5.
const lineCount = () => Math.max(1, Math.min(5, Number($("lines").value) || 1));

const running = () => game.playing && !game.over;
// A game that starting another would lose: one with a move made.
const inProgress = () => running() && game.chess.history().length > 0;
const userSide = () => game.players.w === "user" || game.players.b === "user";
const canAnalyse = () => control.state !== State.Failed && !running();
// The engine's own thinking is the user's to see only once their game against it is over.
const thinkingHidden = () => running() && userSide() && !$("show-thinking").checked;

function names() {
    const of = (c) => (game.players[c] === "engine" ? engine.name : game.playing ? "You" : "?");
    return { w: of("w"), b: of("b") };
}

// The position on the board: the game as it stands, or the move of the tree looked at; path is
// the moves to it.
function shown() {
    if (cursor === null) {
        const main = tree.mainline();
        return {
            chess: game.chess,
            last: main.at(-1)?.data ?? null,
            plies: main.length,
            live: true,
            path: main,
        };
    }
    const node = cursor.at(-1);
    return {
        chess: new Chess(node?.data.fen ?? game.startFen),
        last: node?.data ?? null,
        plies: cursor.length,
        live: false,
        path: cursor,
    };
}

// The tree follows the game: its main line is the game's moves, the cursor a path that still
// stands in it, null once it reaches the game's end.
function followGame() {
    if (treeGame !== game || tree.startFen !== game.startFen) {
        tree = new MoveTree(game.startFen);
        treeGame = game;
        cursor = null;
        tags = null;
        stopReview();
        review.done = null;
    }
    tree.followGame(game.chess.history());
    if (cursor) {
        let parent = tree.root;
        let i = 0;
        while (i < cursor.length && parent.children.includes(cursor[i])) parent = cursor[i++];
        cursor = cursor.slice(0, i);
        if (tree.onMainline(cursor) && cursor.length === tree.mainline().length) cursor = null;
    }
}

// The view for the tests and the keys: plies from the start of the move shown, null for the
// game as it stands.
const view = () => (cursor === null ? null : cursor.length);

// The UCI position of a path of the tree: the game's own lines for the main line (see
// Game.uciPosition), the start and the moves for a side line, or the position alone past the
// length the game's lines keep to.
function uciPath(g, path) {
    if (tree.onMainline(path)) return g.uciPosition(path.length);
    if (path.length > MAX_LINE_MOVES) return `position fen ${path.at(-1)?.data.fen}`;
    const moves = path.map((n) => n.data.uci);
    return `position fen ${tree.startFen}` + (moves.length ? ` moves ${moves.join(" ")}` : "");
}

// ---- the one way through: every change ends here

function update() {
    previewing = false;
    notice = "";
    followGame();
    if (game.result && game.result !== announced) {
        announced = game.result;
        const loser = game.result.winner ? (game.result.winner === "w" ? "b" : "w") : null;
        ended.push({ ...game.result, loser: loser && game.players[loser] });
        sounds.end();
        spoken.push(`Game over: ${game.result.text}`);
    }
    if (spoken.length) $("announce").textContent = spoken.join(". ");
    spoken = [];
    save();
    render();
    sync();
}

// What the engine is wanted on now: the game's move when it is the engine's turn, else the
// analysis of the position shown when the user asked for one, else nothing.
function sync() {
    control.want(wanted());
}

/** @returns {import("./control.js").Job | null} */
function wanted() {
    if (game.engineToMove) {
        const g = game;
        const serial = g.serial;
        const fen = g.fen;
        return {
            kind: State.Playing,
            key: `play ${g.id}.${serial}`,
            game: g.id,
            level: g.level,
            position: () => g.uciPosition(),
            go: () => g.uciGo(),
            onInfo: (line) => lines.show(line, fen),
            onBest: (best, errors) => engineMoved(g, serial, best, errors),
        };
    }
    if (review.on) return reviewJob();
    if (!analysis.on || !canAnalyse()) return null;
    const s = shown();
    if (!s.chess.moves().length) {
        lines.ended(endWords(s.chess));
        return null;
    }
    const g = game;
    const path = s.path;
    const fen = s.chess.fen();
    const press = analysis.press;
    const count = lineCount();
    return {
        kind: State.Analysing,
        key: `analyse ${press} ${g.id}.${g.serial} ${path.at(-1)?.data.id ?? 0} ${count}`,
        game: g.id,
        // At full strength, whatever the game's level.
        level: null,
        lines: count,
        position: () => uciPath(g, path),
        go: () => "go infinite",
        onInfo: (line) => lines.show(line, fen, count),
        onBest: (best) => {
            lines.best(best, fen);
            update();
        },
    };
}

// The end of a position with no legal move, as the analysis shows it.
function endWords(chess) {
    if (!chess.isCheckmate()) return "Stalemate: no legal move, and no check. Draw.";
    return `Checkmate: ${sideWords(chess.turn() === "w" ? "b" : "w")} has won.`;
}

// ---- drawing

function render() {
    const s = shown();
    // Looking back on a free board or a finished game, a move makes a side line.
    const movable = !review.on && (s.live ? game.userToMove && !game.over : !running());
    if (!previewing) board.show(s.chess, { movable, lastMove: s.last });
    const back = $("back-to-game");
    back.hidden = s.live && !previewing;
    back.textContent = game.playing || game.over ? "Back to the game" : "Back to the position";
    renderMoves(s.path, s.live);
    renderClocks();
    $("pgn").value = pgnText();
    renderTags();
    renderReview();
    drawEval();
    // The field shows the board's position, or the editor's while it is open, except while the
    // user is typing one.
    if (document.activeElement !== $("fen"))
        $("fen").value = editor.open ? editor.fen() : s.chess.fen();
    const fens = [game.startFen, ...s.path.map((node) => node.data.fen)];
    showOpening($("opening"), openingOfPositions(fens));
    const result = $("result");
    result.hidden = !game.result;
    result.textContent = game.result?.text ?? "";
    lines.setHidden(thinkingHidden());
    renderControls();
}

// What the buttons allow and what the status line says, as the engine's state changes.
function renderControls() {
    const history = game.chess.history();
    const up = control.up;
    $("resign").disabled =
        !running() || !userSide() || (game.players.w === "user" && game.players.b === "user");
    $("takeback").disabled =
        !history.length || game.over || game.halted || (game.playing && !userSide());
    $("analyse").disabled = !up || analysis.on || review.on || !canAnalyse();
    $("stop").disabled = (!analysis.on && !control.analysing) || review.on;
    $("review").disabled = !up || review.on || !canAnalyse() || !tree.mainline().length;
    $("review-cancel").hidden = !review.on;
    $("new-game").disabled = !up;
    const status = {
        [State.Starting]: "Starting the engine…",
        [State.Playing]: "Thinking…",
        [State.Analysing]: "Analysing…",
        [State.Stopping]: "Analysing…",
        [State.Failed]: "No engine",
    }[control.state];
    const idle = game.over
        ? "Game over"
        : running() && game.userToMove
          ? "Your move"
          : "Engine ready";
    $("status").textContent = review.on && control.up ? "Reviewing…" : (status ?? (notice || idle));
}

// The move list as lichess shows a tree: the main line in pairs of moves, and under each move
// that others leave from the same position, those side lines, indented, their own side lines in
// brackets within them. Every move is a button that shows its position (data-node; the main
// line's also data-ply), with its NAGs as glyphs and its comments after it.
function renderMoves(path, live) {
    const list = $("moves");
    const hadFocus = list.contains(document.activeElement);
    const current = live ? null : (path.at(-1) ?? null);
    const main = tree.mainline();
    const at = live ? main.at(-1) : current;
    /** @type {HTMLElement[]} */
    const items = [];
    let li = document.createElement("li");
    main.forEach((node, i) => {
        const m = node.data;
        if (m.color === "w" || i === 0) {
            li = document.createElement("li");
            li.append(span(`${m.number}.`, "number"));
            if (m.color === "b") li.append(span("…", ""));
            items.push(li);
        }
        li.append(moveButton(node, at, i + 1));
        const parent = i ? main[i - 1] : tree.root;
        const sides = parent.children.slice(1);
        const notes = commentsOf(m);
        if (notes.length || sides.length) {
            const box = document.createElement("li");
            box.className = "side-lines";
            if (notes.length) box.append(span(notes.join(" "), "comment"));
            for (const side of sides) {
                const line = document.createElement("div");
                line.className = "side-line";
                line.append(...lineParts(side, at, true));
                box.append(line);
            }
            items.push(box);
            // The pair goes on after the side lines, numbered again.
            if (m.color === "w" && main[i + 1]) {
                li = document.createElement("li");
                li.append(span(`${m.number}.`, "number"), span("…", ""));
                items.push(li);
            }
        }
    });
    list.replaceChildren(...items);
    const shownButton = /** @type {HTMLElement | null} */ (
        list.querySelector('[aria-current="step"]')
    );
    if (hadFocus) shownButton?.focus({ preventScroll: true });
    // The move shown in sight in the list, the newest while the game goes on; the list scrolls,
    // never the page.
    const box = list.parentElement;
    const c = shownButton;
    if (c && c.offsetTop < box.scrollTop) box.scrollTop = c.offsetTop;
    else if (c && c.offsetTop + c.offsetHeight > box.scrollTop + box.clientHeight)
        box.scrollTop = c.offsetTop + c.offsetHeight - box.clientHeight;
    else if (!c) box.scrollTop = 0;
    const plies = path.length;
    const atEnd = !(at ?? tree.root).children.length;
    $("first").disabled = $("prev").disabled = plies === 0;
    $("next").disabled = $("last").disabled = atEnd;
    // A side line can be made the main line and deleted, on a free board or a finished game; on
    // a free board the main line's moves too can be deleted.
    const side = current !== null && !tree.onMainline(path);
    $("promote-line").disabled = running() || !side || game.playing;
    $("delete-line").disabled =
        running() || current === null || (tree.onMainline(path) && game.playing);
}

function span(text, className) {
    return Object.assign(document.createElement("span"), { textContent: text, className });
}

const GLYPHS = { 1: "!", 2: "?", 3: "!!", 4: "??", 5: "!?", 6: "?!" };

function commentsOf(m) {
    return (m.comments ?? []).map((c) => c.trim()).filter(Boolean);
}

/** @param {import("./tree.js").MoveNode} node @param {any} at @param {number} [ply] */
function moveButton(node, at, ply) {
    const m = node.data;
    const b = document.createElement("button");
    b.type = "button";
    b.className = "move";
    const glyphs = (m.nags ?? []).map((n) => GLYPHS[n] ?? "").join("");
    b.textContent = m.san + glyphs;
    for (const [mark, { nag }] of Object.entries(MARKS))
        if (m.nags?.includes(nag)) b.classList.add(mark);
    b.dataset.node = String(m.id);
    if (ply !== undefined) b.dataset.ply = String(ply);
    b.setAttribute(
        "aria-label",
        `${m.number}${m.color === "w" ? "." : "…"} ${sideWords(m.color)}: ${moveWords(m)}`,
    );
    if (node === at) b.setAttribute("aria-current", "step");
    return b;
}

// A side line from its first move: each move's button, its comments, and the lines that leave
// it in brackets.
function lineParts(first, at, numbered) {
    const parts = [];
    let number = numbered;
    const put = (node) => {
        const m = node.data;
        if (m.color === "w" || number)
            parts.push(span(`${m.number}${m.color === "w" ? "." : "…"}`, "number"));
        number = false;
        parts.push(moveButton(node, at));
        const notes = commentsOf(m);
        if (notes.length) parts.push(span(notes.join(" "), "comment"));
    };
    put(first);
    let node = first;
    while (node.children.length) {
        const [next, ...sides] = node.children;
        put(next);
        for (const side of sides) {
            parts.push(span("(", "bracket"), ...lineParts(side, at, true), span(")", "bracket"));
            number = true;
        }
        node = next;
    }
    return parts;
}

function formatClock(ms) {
    ms = Math.max(0, ms);
    const s = Math.floor(ms / 1000);
    const h = Math.floor(s / 3600);
    const m = Math.floor((s % 3600) / 60);
    const text =
        (h ? `${h}:${String(m).padStart(2, "0")}` : `${m}`) + `:${String(s % 60).padStart(2, "0")}`;
    return ms < 10000 ? `${text}.${Math.floor((ms % 1000) / 100)}` : text;
}

function renderClocks() {
    const bottom = board.orientation === "white" ? "w" : "b";
    const top = bottom === "w" ? "b" : "w";
    const n = names();
    for (const [id, color] of [
        ["clock-top", top],
        ["clock-bottom", bottom],
    ]) {
        const el = $(id);
        el.dataset.color = color;
        const side = sideWords(color);
        const level = game.level && game.players[color] === "engine" ? ` · ${game.level}` : "";
        el.querySelector(".who").textContent =
            game.playing || game.over ? `${side} · ${n[color]}${level}` : side;
        const time = el.querySelector(".time");
        if (game.clocked) time.textContent = formatClock(game.remaining(color));
        else if (game.playing && game.tc?.movetime && game.players[color] === "engine")
            time.textContent = `${game.tc.movetime / 1000} s/move`;
        else time.textContent = "";
        time.setAttribute("aria-label", `${side}'s clock`);
        el.classList.toggle(
            "running",
            game.clocked && !game.over && !game.halted && game.turn === color,
        );
        el.classList.toggle("low", game.clocked && game.remaining(color) < 10000);
    }
}

// ---- moves

// The user's move, from the board or the move box.
function userMove(move) {
    const s = shown();
    if (previewing || review.on) return render();
    if (!s.live) {
        // From an earlier position: into the tree, a side line unless the move is there already.
        if (running()) return render();
        const node = tree.play(s.path, move);
        if (!node) return render();
        cursor = [...s.path, node];
        say(node.data, sideWords(node.data.color));
        return update();
    }
    if (!game.userToMove || game.over) return render();
    const done = game.play(move);
    if (!done) return update(); // an illegal move, or the flag fell before it
    say(done, game.playing ? "You" : sideWords(done.color));
    update();
}

function engineMoved(g, serial, best, errors) {
    // An answer for a game or a move that has gone: what replaced it is already in hand.
    if (g !== game || g.serial !== serial || g.over) return;
    if (errors.length) {
        notice = `The engine refuses the game's position: ${errors[0].replace(/^\w+\(\): /, "")}`;
        return renderControls();
    }
    const done =
        best && g.play({ from: best.slice(0, 2), to: best.slice(2, 4), promotion: best[4] });
    if (!done) {
        if (g.over) return update();
        notice = `The engine answered "${best}", which is no legal move here`;
        return renderControls();
    }
    say(done, engine.name);
    update();
}

function say(move, who) {
    spoken.push(`${who}: ${moveWords(move)}`);
    sounds.move(move);
}

// ---- analysis

function analyse() {
    if (!canAnalyse() || analysis.on) return;
    analysis.on = true;
    analysis.press++;
    lines.clear();
    update();
}

function stop() {
    analysis.on = false;
    update();
}

function preview(move) {
    previewing = true;
    $("back-to-game").hidden = false;
    board.show(new Chess(move.fen), { movable: false, lastMove: move });
    drawEval();
}

// Through the tree: to the start, a move back, a move on (along the line shown), or the end of
// that line.
function step(where) {
    const path = shown().path;
    let to;
    if (where === "first") to = [];
    else if (where === "prev") to = path.slice(0, -1);
    else {
        to = [...path];
        for (;;) {
            const next = (to.at(-1) ?? tree.root).children[0];
            if (!next) break;
            to.push(next);
            if (where === "next") break;
        }
    }
    goTo(to);
}

// Shows the move at the end of the path: the game as it stands when that is the main line's end.
function goTo(path) {
    cursor = path;
    if (tree.onMainline(path) && path.length === tree.mainline().length) cursor = null;
    update();
}

// ---- the tree's lines

function promoteLine() {
    if (running() || game.playing || cursor === null || tree.onMainline(cursor)) return;
    tree.promote(cursor);
    replayMainline();
}

function deleteLine() {
    if (running() || cursor === null || !cursor.length) return;
    if (tree.onMainline(cursor) && game.playing) return;
    const path = cursor;
    const main = tree.onMainline(path);
    tree.remove(path);
    cursor = path.slice(0, -1);
    if (main) replayMainline();
    else goTo(cursor);
}

// The free board's moves become the tree's main line, which has changed.
function replayMainline() {
    const path = cursor;
    game.setMoves(tree.mainline().map((n) => n.data.san));
    treeGame = game;
    cursor = path;
    lines.clear();
    goTo(path ?? tree.mainline());
}

// ---- PGN

// The PGN of the board: the loaded game's tags, or the page's own (as Game.pgn writes them), and
// the tree with its side lines, comments and NAGs.
function pgnText() {
    const own = readTags(game.pgn(names()));
    const end = game.result && tree.mainline().length ? [game.result.text] : [];
    if (tags) return tree.pgn(tags, tree.comments, end);
    return tree.pgn(own.headers, own.comments, end);
}

// A loaded game's tags, shown above the moves.
function renderTags() {
    const box = $("pgn-tags");
    box.hidden = !tags;
    if (!tags) return box.replaceChildren();
    const shownTags = [
        "White",
        "Black",
        "Event",
        "Site",
        "Date",
        "Round",
        "Result",
        "ECO",
        "Opening",
    ];
    const rows = [];
    for (const name of shownTags) {
        const v = tags.get(name);
        if (!v || v === "?" || v === "????.??.??") continue;
        const div = document.createElement("div");
        div.append(
            Object.assign(document.createElement("dt"), { textContent: name }),
            Object.assign(document.createElement("dd"), { textContent: v }),
        );
        rows.push(div);
    }
    box.replaceChildren(...rows);
}

async function loadPgnText(text) {
    const message = $("pgn-message");
    const reading = readPgn(text);
    const choice = $("pgn-games");
    if ("error" in reading) {
        message.textContent = `This PGN is refused: ${reading.error}`;
        message.className = "message error";
        return;
    }
    if (reading.games.length > 1) {
        pgnGames = reading.games;
        choice.replaceChildren(
            ...reading.games.map((g, i) => {
                const who = `${g.headers.get("White") ?? "?"} – ${g.headers.get("Black") ?? "?"}`;
                const event = g.headers.get("Event");
                const label = `${i + 1}. ${who}${event && event !== "?" ? `, ${event}` : ""}`;
                return new Option(label, String(i));
            }),
        );
        choice.hidden = false;
        $("pgn-open-game").hidden = false;
        message.textContent = `${reading.games.length} games: choose one.`;
        message.className = "message";
        return;
    }
    choice.hidden = true;
    $("pgn-open-game").hidden = true;
    await openGame(reading.games[0]);
}

// A game of the PGN read, played through into the board's tree; a move that the rules refuse is
// said with its place, and the board keeps what it had.
/** @param {import("./tree.js").PgnEntry} entry */
async function openGame(entry) {
    const message = $("pgn-message");
    const opened = openPgn(entry);
    if ("error" in opened) {
        message.textContent = `This PGN is refused: ${opened.error}`;
        message.className = "message error";
        return;
    }
    const loaded = opened.tree;
    const headers = entry.headers;
    if (inProgress() && !(await ask($("ask"), `Load this game? ${LOSE}`, "Yes, load it"))) return;
    dropOffer();
    stopReview();
    game = new Game({ fen: loaded.startFen });
    game.setMoves(loaded.mainline().map((n) => n.data.san));
    tree = loaded;
    treeGame = game;
    tags = headers;
    cursor = [];
    analysis.on = false;
    review.done = null;
    lines.clear();
    const n = loaded.mainline().length;
    message.textContent = `Game loaded: ${n} move${n === 1 ? "" : "s"} (plies) in its main line.`;
    message.className = "message";
    update();
}

// ---- the review

// Every position of the main line, searched one after another at the effort chosen.
function startReview() {
    if (review.on || !canAnalyse()) return;
    const main = tree.mainline();
    if (!main.length) return;
    analysis.on = false;
    review.on = true;
    review.run++;
    review.at = 0;
    review.positions = [{ path: [], fen: tree.startFen }];
    main.forEach((node, i) =>
        review.positions.push({ path: main.slice(0, i + 1), fen: node.data.fen }),
    );
    review.results = review.positions.map(() => null);
    review.done = null;
    review.go = $("review-effort").value;
    review.started = performance.now();
    lines.clear();
    // A position without a move needs no search: a mate is the largest score against the mated.
    // Only the last can be one: a move was played from every other.
    const end = new Chess(main[main.length - 1].data.fen);
    if (!end.moves().length)
        review.results[main.length] = {
            cp: end.isCheckmate() ? (end.turn() === "w" ? -1000 : 1000) : 0,
            best: null,
            pv: [],
        };
    nextReview();
}

function stopReview() {
    review.on = false;
    review.run++;
}

// On to the next position that has no result, or the judgement when none is left.
function nextReview() {
    while (review.at < review.positions.length && review.results[review.at]) review.at++;
    if (review.at < review.positions.length) return update();
    review.on = false;
    review.ms = performance.now() - review.started;
    finishReview();
    update();
}

/** @returns {import("./control.js").Job} */
function reviewJob() {
    const g = game;
    const run = review.run;
    const at = review.at;
    const { path, fen } = review.positions[at];
    const turn = /** @type {"w" | "b"} */ (fen.split(" ")[1]);
    /** @type {any} */
    let last = null;
    return {
        kind: State.Analysing,
        key: `review ${run} ${at}`,
        game: g.id,
        level: null,
        lines: 1,
        position: () => uciPath(g, path),
        go: () => review.go,
        onInfo: (line) => {
            const info = parseInfo(line);
            if (info && (info.multipv ?? 1) === 1) last = info;
        },
        onBest: (best) => {
            if (review.run !== run || !review.on) return;
            review.results[at] = {
                cp: last ? whiteCp(last, turn) : 0,
                depth: last?.depth,
                best,
                pv: last?.pv ?? (best ? [best] : []),
            };
            review.at++;
            nextReview();
        },
    };
}

// The marks into the tree (NAGs and a comment on each marked move, the engine's better line as
// a side line, as lichess writes them), and the judgement kept for the graph and the summary.
function finishReview() {
    const cps = review.results.map((r) => r?.cp ?? 0);
    const first = /** @type {"w" | "b"} */ (tree.startFen.split(" ")[1]);
    const judged = judgeGame(cps, first);
    const main = tree.mainline();
    const better = [];
    judged.moves.forEach((j, i) => {
        const node = main[i];
        const m = node.data;
        // A review's own marks of an earlier one go first.
        if (m.review) {
            m.nags = (m.nags ?? []).filter((n) => ![2, 4, 6].includes(n));
            m.comments = (m.comments ?? []).slice(1);
            m.review = false;
        }
        const before = review.results[i];
        if (!j.mark || !before?.best) return better.push(null);
        const beforeFen = i ? main[i - 1].data.fen : tree.startFen;
        const line = pvToSan(beforeFen, before.pv.length ? before.pv : [before.best]);
        if (!line.length || line[0].san === m.san) return better.push(null);
        const { nag, word } = MARKS[j.mark];
        m.nags = [...(m.nags ?? []), nag];
        m.comments = [`${word}. ${line[0].san} was best.`, ...(m.comments ?? [])];
        m.review = true;
        // The better line, from the position before the move, kept short.
        let path = main.slice(0, i);
        for (const step of line.slice(0, 6)) {
            const n = tree.play(path, step.san);
            if (!n) break;
            path = [...path, n];
        }
        better.push(line[0].san);
    });
    review.done = { cps, judged, better };
}

function renderReview() {
    const progress = $("review-progress");
    progress.hidden = !review.on;
    progress.max = review.positions.length || 1;
    progress.value = review.results.filter(Boolean).length;
    $("review-status").textContent = review.on
        ? `Reviewing: position ${Math.min(review.at + 1, review.positions.length)} of ${review.positions.length}…`
        : "";
    const out = $("review-result");
    // A judgement of moves that have changed since is dropped.
    if (review.done && review.done.cps.length !== tree.mainline().length + 1) review.done = null;
    const done = review.done;
    out.hidden = !done;
    if (!done) return;
    const s = shown();
    const ply = tree.onMainline(s.path) ? s.path.length : null;
    $("review-graph").replaceChildren(graph(done.cps, done.judged.moves, ply));
    const rows = ["w", "b"].map((color) => {
        const side = done.judged.sides[color];
        const tr = document.createElement("tr");
        const cell = (text) => Object.assign(document.createElement("td"), { textContent: text });
        tr.append(
            Object.assign(document.createElement("th"), { textContent: sideWords(color) }),
            cell(side.accuracy === null ? "–" : `${Math.round(side.accuracy)}%`),
            cell(String(side.counts.inaccuracy)),
            cell(String(side.counts.mistake)),
            cell(String(side.counts.blunder)),
        );
        tr.dataset.color = color;
        return tr;
    });
    $("review-summary").replaceChildren(...rows);
    const main = tree.mainline();
    const marks = [];
    done.judged.moves.forEach((j, i) => {
        if (!j.mark || !done.better[i] || !main[i]) return;
        const m = main[i].data;
        const li = document.createElement("li");
        const b = document.createElement("button");
        b.type = "button";
        b.className = `mark ${j.mark}`;
        b.dataset.ply = String(i + 1);
        b.textContent = `${m.number}${m.color === "w" ? "." : "…"} ${m.san}${MARKS[j.mark].glyph}`;
        li.append(b, ` ${MARKS[j.mark].word}: ${done.better[i]} was best.`);
        marks.push(li);
    });
    $("review-marks").replaceChildren(...marks);
    $("review-time").textContent =
        `${done.cps.length} positions in ${(review.ms / 1000).toFixed(1)} s.`;
}

// ---- the arrows and the bar

// The first lines' first moves on the board and the first line's score in the bar, for the
// position shown (not for a move of a line being looked at).
function drawEval() {
    const fen = shown().chess.fen();
    board.arrows(previewing ? [] : lines.arrows(fen));
    const cp = previewing ? null : lines.barCp(fen);
    const bar = $("eval-bar");
    const white = cp === null ? 50 : 50 + 50 * (2 / (1 + Math.exp(-0.00368208 * cp)) - 1);
    bar.style.setProperty("--white", `${white.toFixed(1)}%`);
    bar.classList.toggle("flipped", board.orientation === "black");
    bar.classList.toggle("idle", cp === null);
    bar.setAttribute("aria-valuenow", String(Math.round(white)));
    bar.title = cp === null ? "No evaluation" : `White's winning chances ${Math.round(white)}%`;
}

// ---- the game's controls

function readSettings() {
    return {
        side: $("side").value,
        level: $("level").value,
        tc: $("time-control").value,
        minutes: $("custom-minutes").value,
        increment: $("custom-increment").value,
        movetime: $("movetime").value,
    };
}

function putSettings(s) {
    $("side").value = s.side;
    $("level").value = String(readLevel(s.level) ?? "full");
    $("time-control").value = s.tc;
    $("custom-minutes").value = s.minutes;
    $("custom-increment").value = s.increment;
    $("movetime").value = s.movetime;
    showTimeFields();
}

// The time control of the settings, or null with the field's fault shown beside it.
function checkClock(s) {
    const read = readTimeControl(s.tc, s.minutes, s.increment, s.movetime);
    for (const id of ["custom-minutes", "custom-increment", "movetime"])
        $(id).removeAttribute("aria-invalid");
    if ("error" in read) {
        $("clock-message").textContent = read.error;
        $(read.field).setAttribute("aria-invalid", "true");
        return null;
    }
    $("clock-message").textContent = "";
    return read.tc;
}

function clockWords(tc) {
    if (tc.movetime) return `${tc.movetime / 1000} s a move for the engine`;
    const min = tc.base / 60000;
    return `${Number(min.toFixed(3))} min + ${tc.inc / 1000} s`;
}

// Said of a game at a level, and nothing of one at full strength, the default.
const levelWords = (level) => (level ? `, the engine at level ${level}` : "");

function sideChoiceWords(side) {
    return {
        w: "you playing White",
        b: "you playing Black",
        random: "your side drawn by lot",
        none: "the engine playing both sides",
    }[side];
}

const LOSE = "The game in progress will be lost.";

async function newGame() {
    const s = readSettings();
    const tc = checkClock(s);
    if (!tc) return;
    if (inProgress() && !(await ask($("ask"), `Start a new game? ${LOSE}`, "Yes, a new game")))
        return;
    startGame(s, tc);
}

function startGame(s, tc) {
    let side = s.side;
    if (side === "random") side = Math.random() < 0.5 ? "w" : "b";
    /** @type {{ w: import("./game.js").Player, b: import("./game.js").Player }} */
    const players =
        side === "none"
            ? { w: "engine", b: "engine" }
            : { w: side === "w" ? "user" : "engine", b: side === "b" ? "user" : "engine" };
    dropOffer();
    const level = readLevel(s.level);
    game = new Game({ fen: game.startFen, players, tc, playing: true, level });
    settings = s;
    cursor = null;
    analysis.on = false;
    board.setOrientation(side === "b" ? "b" : "w");
    lines.clear();
    $("move-message").textContent = "";
    spoken.push(`New game, ${sideChoiceWords(side)}${levelWords(level)}, ${clockWords(tc)}`);
    update();
}

// A side, level or clock changed: the next game's, or, during a game, a new game's now (asked
// first when the game has a move to lose; "no" puts the controls back).
async function settingChanged() {
    showTimeFields();
    if (!running()) return;
    const s = readSettings();
    const tc = checkClock(s);
    if (!tc) return;
    if (
        inProgress() &&
        !(await ask(
            $("ask"),
            `Start a new game, ${sideChoiceWords(s.side)}${levelWords(readLevel(s.level))}, ` +
                `${clockWords(tc)}? ${LOSE}`,
            "Yes, a new game",
        ))
    ) {
        putSettings(settings);
        checkClock(settings);
        return;
    }
    startGame(s, tc);
}

function takeBack() {
    if (!game.takeBack()) return;
    cursor = null;
    lines.clear();
    update();
}

function resign() {
    if (!running() || !userSide()) return;
    const user = game.players[game.turn] === "user" ? game.turn : game.turn === "w" ? "b" : "w";
    game.resign(user);
    update();
}

// Whether the position was set.
async function setFen() {
    const message = $("fen-message");
    const reading = readFen($("fen").value);
    if ("error" in reading) {
        message.textContent = `This FEN is refused: ${reading.error}`;
        message.className = "message error";
        return false;
    }
    if (inProgress() && !(await ask($("ask"), `Set up this position? ${LOSE}`, "Yes, set it up")))
        return false;
    dropOffer();
    game = new Game({ fen: reading.fen });
    cursor = null;
    lines.clear();
    message.textContent = ["Position set.", ...reading.notes].join(" ");
    message.className = reading.notes.length ? "message warning" : "message";
    $("fen").value = reading.fen;
    update();
    return true;
}

// The move box: a move in SAN or squares, played as the board plays it.
function typedMove() {
    const input = $("move-input");
    const message = $("move-message");
    message.className = "message error";
    if (game.over) return (message.textContent = "The game is over: start a new one to play.");
    if (!game.userToMove) return (message.textContent = "It is the engine's move.");
    cursor = null;
    const read = readTyped(game.chess, input.value);
    if ("error" in read) return (message.textContent = read.error);
    input.value = "";
    message.textContent = "";
    message.className = "message";
    userMove({ from: read.move.from, to: read.move.to, promotion: read.move.promotion });
}

async function copyPgn() {
    const text = $("pgn").value;
    try {
        await navigator.clipboard.writeText(text);
    } catch {
        $("pgn").select();
        document.execCommand("copy");
    }
    $("copy-pgn").textContent = "Copied";
    setTimeout(() => ($("copy-pgn").textContent = "Copy PGN"), 1500);
}

function showTimeFields() {
    const choice = $("time-control").value;
    $("custom-clock").hidden = choice !== "custom";
    $("fixed-time").hidden = choice !== "movetime";
}

function applyTheme(theme) {
    const dark = theme ? theme === "dark" : matchMedia("(prefers-color-scheme: dark)").matches;
    document.documentElement.dataset.theme = dark ? "dark" : "light";
    $("theme").textContent = dark ? "Light" : "Dark";
    $("theme").setAttribute("aria-label", `Switch to the ${dark ? "light" : "dark"} theme`);
}

// The engine could not start, or has gone since. A game it was playing stops where it stands,
// its clocks too, so that nobody loses it on time: kept in storage, a reload (a new engine)
// offers it back.
function failed(err, started) {
    const box = $("failure");
    box.hidden = false;
    if (!started)
        box.textContent =
            `The engine could not start: ${err.message}. The board still takes moves, ` +
            "but nothing can play or analyse them.";
    else
        box.textContent =
            `The engine has stopped: ${err.message}. Reload the page for a new one` +
            (running() ? "; the game in progress is kept, its clocks stopped." : ".");
    if (running()) game.halt();
    update();
}

// ---- keeping the game

function save() {
    // A game offered back stays kept until the user answers.
    if (offer) return;
    if (running()) keep(game.toJSON(), settings);
    else forget();
}

function offerKept() {
    const data = kept();
    const g = data && Game.fromJSON(data.game);
    if (!g || !g.playing || g.over) return forget();
    offer = { game: g, settings: data.settings };
    const user = g.players.w === "user" ? "White" : g.players.b === "user" ? "Black" : null;
    const plies = g.chess.history().length;
    const who = user ? `you played ${user}` : "the engine against itself";
    $("resume-text").textContent =
        `A game from your last visit: ${who}${levelWords(g.level)}, ${clockWords(g.tc)}, ` +
        `${plies} move${plies === 1 ? "" : "s"} in.`;
    $("resume").hidden = false;
}

function resume() {
    if (!offer) return;
    const { game: g, settings: s } = offer;
    dropOffer();
    game = g;
    game.resume();
    settings = s;
    putSettings(s);
    cursor = null;
    analysis.on = false;
    board.setOrientation(g.players.b === "user" && g.players.w !== "user" ? "b" : "w");
    lines.clear();
    spoken.push(`Game resumed, ${plies(g)} moves in`);
    update();
}

const plies = (g) => g.chess.history().length;

function dropOffer() {
    offer = null;
    $("resume").hidden = true;
}

// ---- wiring

control.onChange = renderControls;
control.onFailed = failed;

$("new-game").addEventListener("click", newGame);
$("takeback").addEventListener("click", takeBack);
$("resign").addEventListener("click", resign);
$("flip").addEventListener("click", () => {
    board.flip();
    renderClocks();
});
$("analyse").addEventListener("click", analyse);
$("stop").addEventListener("click", stop);
// From a move of a line looked at, back to the move of the tree it came from; from a move of the
// tree, to the game as it stands.
$("back-to-game").addEventListener("click", () => {
    if (!previewing) cursor = null;
    update();
});
for (const where of ["first", "prev", "next", "last"])
    $(where).addEventListener("click", () => step(where));
$("moves").addEventListener("click", (e) => {
    const b = e.target.closest("button[data-node]");
    const path = b && tree.pathTo(Number(b.dataset.node));
    if (path) goTo(path);
});
$("promote-line").addEventListener("click", promoteLine);
$("delete-line").addEventListener("click", deleteLine);
$("lines").addEventListener("change", () => {
    lines.clear();
    update();
});
// ← → ↑ ↓ Home End step through the moves wherever the focus is, except in a field that takes
// those keys itself (and on the board, whose arrows go from square to square).
document.addEventListener("keydown", (e) => {
    if (e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey) return;
    const where = {
        ArrowLeft: "prev",
        ArrowRight: "next",
        ArrowUp: "first",
        ArrowDown: "last",
        Home: "first",
        End: "last",
    }[e.key];
    const target = /** @type {Element} */ (e.target);
    if (!where || target.closest?.("input, textarea, select, dialog, #board-keys")) return;
    e.preventDefault();
    step(where);
});
$("set-fen").addEventListener("click", () => setFen());
$("fen").addEventListener("keydown", (e) => {
    if (e.key === "Enter" && !e.shiftKey) {
        e.preventDefault();
        setFen();
    }
});
$("move-form").addEventListener("submit", (e) => {
    e.preventDefault();
    typedMove();
});
$("copy-pgn").addEventListener("click", copyPgn);
$("load-pgn").addEventListener("click", () => loadPgnText($("pgn-input").value));
$("pgn-file").addEventListener("change", async () => {
    const file = $("pgn-file").files?.[0];
    if (!file) return;
    const text = await file.text();
    $("pgn-input").value = text;
    $("pgn-file").value = "";
    loadPgnText(text);
});
$("pgn-open-game").addEventListener("click", () => {
    const g = pgnGames[Number($("pgn-games").value)];
    if (g) openGame(g);
});
$("review").addEventListener("click", startReview);
$("review-cancel").addEventListener("click", () => {
    stopReview();
    $("review-status").textContent = "";
    update();
});
const jump = (e) => {
    const el = e.target.closest("[data-ply]");
    if (!el) return;
    goTo(tree.mainline().slice(0, Number(el.dataset.ply)));
};
$("review-graph").addEventListener("click", jump);
$("review-marks").addEventListener("click", jump);
for (const id of [
    "side",
    "level",
    "time-control",
    "custom-minutes",
    "custom-increment",
    "movetime",
])
    $(id).addEventListener("change", settingChanged);
$("show-thinking").addEventListener("change", () => render());
$("theme").addEventListener("click", () => {
    const theme = document.documentElement.dataset.theme === "dark" ? "light" : "dark";
    localStorage.setItem("theme", theme);
    applyTheme(theme);
});
$("resume-yes").addEventListener("click", resume);
$("resume-no").addEventListener("click", () => {
    dropOffer();
    forget();
});

// The log is drawn only while it is open, once a frame at most (a game sends it many lines),
// from its newest line unless the user has scrolled up to read.
let logDrawn = false;
const showLog = (opening = false) => {
    const pre = $("log");
    if (!pre.parentElement.open || logDrawn) return;
    logDrawn = true;
    requestAnimationFrame(() => {
        logDrawn = false;
        const atEnd = opening || pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 8;
        const all = $("log-all").checked;
        pre.textContent = (all ? engine.log : engine.log.filter((l) => !noise(l)))
            .slice(-LOG_SHOWN)
            .join("\n");
        if (atEnd) pre.scrollTop = pre.scrollHeight;
    });
};
engine.onLog = () => showLog();
$("log").parentElement.addEventListener("toggle", () => showLog(true));
$("log-all").addEventListener("change", () => showLog(true));

addEventListener("pagehide", save);
document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") save();
});

setInterval(() => {
    if (game.checkTime()) update();
    else if (game.clocked) renderClocks();
}, 100);

// ---- the board editor, the sounds and the engine's threads

// The editor's position goes through the FEN field, as a typed one does; the editor closes on
// the game or the analysis from it.
const editor = new Editor($("editor"), {
    onChange: () => render(),
    onPlay: (fen) => fromEditor(fen, newGame),
    onAnalyse: (fen) => fromEditor(fen, analyse),
});

async function fromEditor(fen, then) {
    $("fen").value = fen;
    if (!(await setFen())) return;
    $("editor").open = false;
    then();
}

// Opened, the editor starts from the position on the board: the click on its summary (by mouse
// or by key) comes before it opens, and before anything else can reach the editor.
$("editor")
    .querySelector("summary")
    .addEventListener("click", () => {
        if (!$("editor").open) editor.load(shown().chess.fen());
    });
$("editor").addEventListener("toggle", () => render());

const sounds = new Sounds();
sounds.enable(setting("sounds", false) === true);
$("sounds").checked = sounds.on;
$("sounds").addEventListener("change", () => {
    sounds.enable($("sounds").checked, true);
    keepSetting("sounds", sounds.on);
});

// The threads for searches at full strength: the user's pick if the engine takes it, else half
// the processors; read as each search starts.
function threadCount() {
    const max = maxThreads(engine.listing);
    return (
        readThreads(setting("threads", null), max) ??
        defaultThreads(max, navigator.hardwareConcurrency)
    );
}
control.threads = threadCount;

// Once the engine has said how many it takes, the picker offers them.
function offerThreads() {
    const max = maxThreads(engine.listing);
    const picker = $("threads");
    picker.replaceChildren(
        ...Array.from({ length: max }, (_, i) => new Option(String(i + 1), String(i + 1))),
    );
    picker.value = String(threadCount());
    picker.disabled = max === 1;
}
$("threads").addEventListener("change", () => {
    const n = readThreads($("threads").value, maxThreads(engine.listing));
    if (n) keepSetting("threads", n);
});

applyTheme(localStorage.getItem("theme"));
showTimeFields();
offerKept();
update();

goOffline((reload) => {
    $("update").hidden = false;
    $("update-reload").onclick = () => {
        // The game in progress goes into storage, to be offered back by the new version.
        save();
        reload();
    };
});

// For the browser tests, and for anyone curious in the console.
window.tolvane = {
    engine,
    board,
    control,
    ended,
    get game() {
        return game;
    },
    get view() {
        return view();
    },
    sounds,
    editor,
    get tree() {
        return tree;
    },
    review,
};

loadOpenings().then(() => render());
control.start().then(() => {
    offerThreads();
    render();
});
