// The page: wires the controls to the game, the board, the engine and the analysis view. Every
// action changes the page's own state at once (no click waits for the engine), then update()
// draws the page, keeps the game in storage and tells control what the engine is wanted on now;
// control alone starts, swaps and stops searches. So clicks in any order and at any speed leave
// the engine on the move when it is its turn.
import { Chess } from "chess.js";
import { EngineControl, State } from "./control.js";
import { Engine, noise } from "./engine.js";
import { Board } from "./board.js";
import { Game, LEVELS, numberMoves, readLevel, readTimeControl } from "./game.js";
import { AnalysisView } from "./analysis.js";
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
// The position shown while the user looks back through the game, as the number of plies from
// its start; null for the game as it stands.
/** @type {number | null} */
let view = null;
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
        pv: $("a-pv"),
        best: $("a-best"),
        hiddenNote: $("thinking-hidden"),
    },
    preview,
);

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

// The position on the board: the game as it stands, or the one looked back at.
function shown() {
    const history = game.chess.history({ verbose: true });
    if (view === null || view >= history.length)
        return {
            chess: game.chess,
            last: history.at(-1) ?? null,
            plies: history.length,
            live: true,
        };
    const fen = view ? history[view - 1].after : game.startFen;
    return { chess: new Chess(fen), last: history[view - 1] ?? null, plies: view, live: false };
}

// ---- the one way through: every change ends here

function update() {
    previewing = false;
    notice = "";
    if (view !== null && view >= game.chess.history().length) view = null;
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
    if (!analysis.on || !canAnalyse()) return null;
    const s = shown();
    if (!s.chess.moves().length) {
        lines.ended(endWords(s.chess));
        return null;
    }
    const g = game;
    const { plies } = s;
    const fen = s.chess.fen();
    const press = analysis.press;
    return {
        kind: State.Analysing,
        key: `analyse ${press} ${g.id}.${g.serial} ${plies}`,
        game: g.id,
        // At full strength, whatever the game's level.
        level: null,
        position: () => g.uciPosition(plies),
        go: () => "go infinite",
        onInfo: (line) => lines.show(line, fen),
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
    const history = game.chess.history({ verbose: true });
    const s = shown();
    if (!previewing)
        board.show(s.chess, { movable: s.live && game.userToMove && !game.over, lastMove: s.last });
    const back = $("back-to-game");
    back.hidden = s.live && !previewing;
    back.textContent = game.playing || game.over ? "Back to the game" : "Back to the position";
    renderMoves(history, s.plies);
    renderClocks();
    $("pgn").value = game.pgn(names());
    // The field shows the board's position, or the editor's while it is open, except while the
    // user is typing one.
    if (document.activeElement !== $("fen"))
        $("fen").value = editor.open ? editor.fen() : s.chess.fen();
    const fens = [game.startFen, ...history.slice(0, s.plies).map((m) => m.after)];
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
    $("analyse").disabled = !up || analysis.on || !canAnalyse();
    $("stop").disabled = !analysis.on && !control.analysing;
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
    $("status").textContent = status ?? (notice || idle);
}

function renderMoves(history, plies) {
    const list = $("moves");
    const hadFocus = list.contains(document.activeElement);
    const items = [];
    // The first move is always numbered, so a list item is there for every move.
    let li = document.createElement("li");
    numberMoves(game.startFen, history).forEach(({ move: m, number, numbered }, i) => {
        if (numbered) {
            li = document.createElement("li");
            li.append(
                Object.assign(document.createElement("span"), {
                    textContent: `${number}.`,
                    className: "number",
                }),
            );
            if (m.color === "b")
                li.append(Object.assign(document.createElement("span"), { textContent: "…" }));
            items.push(li);
        }
        const b = document.createElement("button");
        b.type = "button";
        b.className = "move";
        b.textContent = m.san;
        b.dataset.ply = String(i + 1);
        b.setAttribute(
            "aria-label",
            `${number}${m.color === "w" ? "." : "…"} ${sideWords(m.color)}: ${moveWords(m)}`,
        );
        if (i + 1 === plies) b.setAttribute("aria-current", "step");
        li.append(b);
    });
    list.replaceChildren(...items);
    const current = /** @type {HTMLElement | null} */ (list.querySelector('[aria-current="step"]'));
    if (hadFocus) current?.focus({ preventScroll: true });
    // The move shown in sight in the list, the newest while the game goes on; the list scrolls,
    // never the page.
    const box = list.parentElement;
    if (current && current.offsetTop < box.scrollTop) box.scrollTop = current.offsetTop;
    else if (current && current.offsetTop + current.offsetHeight > box.scrollTop + box.clientHeight)
        box.scrollTop = current.offsetTop + current.offsetHeight - box.clientHeight;
    else if (!current) box.scrollTop = 0;
    $("first").disabled = $("prev").disabled = plies === 0;
    $("next").disabled = $("last").disabled = plies === history.length;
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
    if (!s.live || previewing || !game.userToMove || game.over) return render();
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
}

// Looking back through the game: to the start, a move back or on, or the game as it stands.
function step(where) {
    const plies = game.chess.history().length;
    const at = view ?? plies;
    const to = { first: 0, prev: at - 1, next: at + 1, last: plies }[where];
    view = Math.max(0, Math.min(plies, to));
    if (view === plies) view = null;
    update();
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
    view = null;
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
    view = null;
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
    view = null;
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
    view = null;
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
    view = null;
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
$("back-to-game").addEventListener("click", () => {
    view = null;
    update();
});
for (const where of ["first", "prev", "next", "last"])
    $(where).addEventListener("click", () => step(where));
$("moves").addEventListener("click", (e) => {
    const b = e.target.closest("button[data-ply]");
    if (!b) return;
    view = Number(b.dataset.ply);
    update();
});
// ← → Home End step through the game wherever the focus is, except in a field that takes
// those keys itself (and on the board, whose arrows go from square to square).
document.addEventListener("keydown", (e) => {
    if (e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey) return;
    const where = { ArrowLeft: "prev", ArrowRight: "next", Home: "first", End: "last" }[e.key];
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
        return view;
    },
    sounds,
    editor,
};

loadOpenings().then(() => render());
control.start().then(() => {
    offerThreads();
    render();
});
