// The page: wires the controls to the game, the board, the engine and the analysis view. What the
// engine is doing is control's one state; the page reads it and asks control for every search.
import { Chess } from "chess.js";
import { EngineControl, State } from "./control.js";
import { Engine, engineError } from "./engine.js";
import { Board } from "./board.js";
import { Game, numberMoves, timeControl } from "./game.js";
import { AnalysisView } from "./analysis.js";

// Without the isolation headers stop cannot reach a running search, so an analysis is a search
// with a limit, and Stop ends it early by starting a fresh engine.
const LIMITED_ANALYSIS_MS = 10000;

// The page's own elements, by id: index.html has each, of the kind its use here says.
const $ = (/** @type {string} */ id) => /** @type {any} */ (document.getElementById(id));

const engine = new Engine();
const control = new EngineControl(engine);
let game = new Game();
// A move of the variation is on the board in place of the game.
let previewing = false;

// What the status line says as the engine moves into a state; Idle is the game's (render), and
// Stopping keeps what Analysing said.
const STATUS = {
    [State.Starting]: "Restarting the engine…",
    [State.Playing]: "Thinking…",
    [State.Analysing]: "Analysing…",
};
control.onChange = (state) => {
    if (STATUS[state]) setStatus(STATUS[state]);
};
control.onFailed = failed;

const board = new Board($("board"), $("promotion"), userMove);
const view = new AnalysisView(
    {
        depth: $("a-depth"),
        score: $("a-score"),
        nodes: $("a-nodes"),
        speed: $("a-speed"),
        pv: $("a-pv"),
        best: $("a-best"),
    },
    preview,
);

function setStatus(text) {
    $("status").textContent = text;
}

function names() {
    const engineName = engine.name;
    const of = (c) => (game.players[c] === "engine" ? engineName : game.playing ? "You" : "?");
    return { w: of("w"), b: of("b") };
}

// ---- drawing

function render() {
    const history = game.chess.history({ verbose: true });
    previewing = false;
    $("back-to-game").hidden = true;
    board.show(game.chess, { movable: game.userToMove && !game.over, lastMove: history.at(-1) });
    renderMoves(history);
    renderClocks();
    $("pgn").value = game.pgn(names());
    // The field shows the board's position, except while the user is typing one.
    if (document.activeElement !== $("fen")) $("fen").value = game.fen;
    const result = $("result");
    result.hidden = !game.result;
    result.textContent = game.result?.text ?? "";
    const vsEngine = game.playing && !game.over;
    const userSide = game.players.w === "user" || game.players.b === "user";
    $("resign").disabled =
        !vsEngine || !userSide || (game.players.w === "user" && game.players.b === "user");
    $("takeback").disabled = !history.length || game.over || (game.playing && !userSide);
    $("analyse").disabled = !control.up || control.analysing || game.engineToMove;
    $("stop").disabled = !control.analysing;
    $("new-game").disabled = !control.up;
    if (control.state === State.Idle) setStatus(game.over ? "Game over" : "Engine ready");
}

function renderMoves(history) {
    const list = $("moves");
    const items = [];
    const span = (text, className) =>
        Object.assign(document.createElement("span"), { textContent: text, className });
    // The first move is always numbered, so a list item is there for every move.
    let li = document.createElement("li");
    for (const { move: m, number, numbered } of numberMoves(game.startFen, history)) {
        if (numbered) {
            li = document.createElement("li");
            li.append(span(`${number}.`, "number"));
            if (m.color === "b") li.append(span("…", "san"));
            items.push(li);
        }
        li.append(span(m.san, "san"));
    }
    list.replaceChildren(...items);
    list.parentElement.scrollTop = list.parentElement.scrollHeight;
}

function formatClock(ms) {
    ms = Math.max(0, ms);
    const s = Math.floor(ms / 1000);
    const text = `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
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
        const side = color === "w" ? "White" : "Black";
        el.querySelector(".who").textContent =
            game.playing || game.over ? `${side} · ${n[color]}` : side;
        const time = el.querySelector(".time");
        if (game.clocked) time.textContent = formatClock(game.remaining(color));
        else if (game.playing && game.tc?.movetime && game.players[color] === "engine")
            time.textContent = `${game.tc.movetime / 1000} s/move`;
        else time.textContent = "";
        el.classList.toggle("running", game.clocked && !game.over && game.turn === color);
        el.classList.toggle("low", game.clocked && game.remaining(color) < 10000);
    }
}

// ---- moves

function userMove(move) {
    if (!game.userToMove || game.over) return render();
    const done = game.play(move);
    if (!done) return render();
    afterMove();
}

async function afterMove() {
    // The analysis of the position before the move goes; a free board analyses the new one.
    if (control.analysing) {
        await control.drop();
        render();
        if (!game.playing) return analyse();
    }
    render();
    if (game.over) return gameOver();
    if (game.engineToMove) engineMove();
}

async function engineMove() {
    if (control.state !== State.Idle) return;
    const g = game;
    const fen = g.fen;
    view.clear();
    const best = await control.run(State.Playing, g.uciPosition(), g.uciGo(), (line) =>
        view.show(line, fen),
    );
    if (g !== game || g.fen !== fen || g.over || best === null) return render();
    const done = g.play({ from: best.slice(0, 2), to: best.slice(2, 4), promotion: best[4] });
    if (!done && !g.over) {
        setStatus(`The engine answered "${best}", which is no legal move here`);
        return;
    }
    afterMove();
}

function gameOver() {
    if (control.state === State.Playing) control.cancel();
    render();
}

// ---- analysis

function analyse() {
    if (control.state !== State.Idle || game.engineToMove) return;
    const fen = game.fen;
    view.clear();
    const go = engine.isolated ? "go infinite" : `go movetime ${LIMITED_ANALYSIS_MS}`;
    const done = control.run(State.Analysing, game.uciPosition(), go, (line) =>
        view.show(line, fen),
    );
    render();
    done.then((best) => {
        // null: the analysis was dropped, and what replaced it draws the page.
        if (best === null) return;
        view.best(best, fen);
        // A variation shown on the board stays there; only the buttons change.
        if (!previewing) return render();
        $("stop").disabled = true;
        $("analyse").disabled = false;
        setStatus("Engine ready");
    });
}

function preview(move) {
    previewing = true;
    $("back-to-game").hidden = false;
    board.show(new Chess(move.fen), { movable: false, lastMove: move });
}

// ---- controls

async function newGame() {
    await control.drop();
    let side = $("side").value;
    if (side === "random") side = Math.random() < 0.5 ? "w" : "b";
    /** @type {{ w: import("./game.js").Player, b: import("./game.js").Player }} */
    const players =
        side === "none"
            ? { w: "engine", b: "engine" }
            : { w: side === "w" ? "user" : "engine", b: side === "b" ? "user" : "engine" };
    const tc = timeControl(
        $("time-control").value,
        Number($("custom-minutes").value),
        Number($("custom-increment").value),
        Number($("movetime").value),
    );
    engine.send("ucinewgame");
    await engine.ready();
    game = new Game({ fen: game.startFen, players, tc, playing: true });
    board.setOrientation(side === "b" ? "b" : "w");
    view.clear();
    render();
    if (game.engineToMove) engineMove();
}

async function takeBack() {
    await control.drop();
    if (!game.takeBack()) return render();
    view.clear();
    render();
    if (game.engineToMove) engineMove();
}

function resign() {
    if (!game.playing || game.over) return;
    const user = game.players[game.turn] === "user" ? game.turn : game.turn === "w" ? "b" : "w";
    game.resign(user);
    gameOver();
}

async function setFen() {
    const message = $("fen-message");
    const text = $("fen").value.trim();
    let chess;
    try {
        chess = new Chess(text);
    } catch (err) {
        message.textContent = `This FEN is refused: ${err.message.replace(/^Invalid FEN: /, "")}.`;
        message.className = "message error";
        return;
    }
    // Only what the rules library wrote back goes to the engine, never the field's text.
    const fen = chess.fen();
    if (control.up) {
        await control.drop();
        engine.send(`position fen ${fen}`);
        const error = engineError(await engine.ready());
        if (error) {
            message.textContent = `The engine refuses this position: ${error.replace(/^\w+\(\): /, "")}.`;
            message.className = "message error";
            return;
        }
    }
    game = new Game({ fen });
    view.clear();
    message.textContent = "Position set.";
    message.className = "message";
    render();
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
}

function failed(err) {
    const box = $("failure");
    box.hidden = false;
    box.textContent =
        `The engine could not start: ${err.message}. The board still takes moves, ` +
        "but nothing can play or analyse them.";
    setStatus("No engine");
    render();
}

$("new-game").addEventListener("click", newGame);
$("takeback").addEventListener("click", takeBack);
$("resign").addEventListener("click", resign);
$("flip").addEventListener("click", () => {
    board.flip();
    renderClocks();
});
$("analyse").addEventListener("click", analyse);
$("stop").addEventListener("click", async () => {
    await control.stop();
    render();
});
$("back-to-game").addEventListener("click", render);
$("set-fen").addEventListener("click", setFen);
$("fen").addEventListener("keydown", (e) => {
    if (e.key === "Enter" && !e.shiftKey) {
        e.preventDefault();
        setFen();
    }
});
$("copy-pgn").addEventListener("click", copyPgn);
$("time-control").addEventListener("change", showTimeFields);
$("theme").addEventListener("click", () => {
    const theme = document.documentElement.dataset.theme === "dark" ? "light" : "dark";
    localStorage.setItem("theme", theme);
    applyTheme(theme);
});
// The log is drawn only while it is open: a game sends it many lines.
const showLog = () => {
    if ($("log").parentElement.open) $("log").textContent = engine.log.join("\n");
};
engine.onLog = showLog;
$("log").parentElement.addEventListener("toggle", showLog);

setInterval(() => {
    if (game.checkTime()) gameOver();
    else if (game.clocked) renderClocks();
}, 100);

applyTheme(localStorage.getItem("theme"));
showTimeFields();
render();

// For the browser tests, and for anyone curious in the console.
window.tolvane = {
    engine,
    board,
    get game() {
        return game;
    },
};

control.start().then(() => {
    if (!control.up) return;
    if (!engine.isolated) {
        const note = $("isolation-note");
        note.hidden = false;
        note.textContent =
            "This page is served without the isolation headers, so Stop cannot reach " +
            `a running search: an analysis runs ${LIMITED_ANALYSIS_MS / 1000} s, and Stop ends it early ` +
            "by starting a fresh engine.";
    }
    render();
});
