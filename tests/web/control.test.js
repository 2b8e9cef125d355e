// The page's engine state (web/src/control.js) against a stand-in for the engine: each move
// between the states, with and without the isolation headers (alike: stop reaches a search on
// both), what the engine is told, the engine's end, and that whatever the page wants last is
// what the engine ends up doing.
import assert from "node:assert/strict";
import { test } from "node:test";

import { EngineControl, State, strengthLines } from "../../web/src/control.js";

// An engine whose searches end when the test says, or, with answersStop, when a stop comes as
// a real one's do: it records what it was asked to do.
// endsInStart: it ends while it shakes hands, as the real one tells it: its end first, then
// its start failing with the same reason.
function fakeEngine({
    isolated = true,
    fails = false,
    answersStop = true,
    endsInStart = false,
} = {}) {
    const engine = {
        isolated,
        told: [],
        searches: [],
        /** @type {(err: Error) => void} */
        onEnd: () => {},
        async start() {
            engine.told.push("start");
            if (fails) throw new Error("no WebAssembly");
            if (endsInStart) {
                await Promise.resolve();
                engine.end(new Error("the engine crashed (unreachable)"));
                throw new Error("the engine crashed (unreachable)");
            }
        },
        // The engine is gone: its searches answer nothing, as engine.js resolves them.
        end(err) {
            for (const s of engine.searches) s.resolve(null);
            engine.searches = [];
            engine.onEnd(err);
        },
        send(line) {
            engine.told.push(line);
        },
        search(position, go) {
            engine.told.push(go);
            const s = { cancelled: false, stopped: false, errors: [] };
            s.done = new Promise((resolve) => (s.resolve = resolve));
            // A real engine answers a stop at once, each search in its turn.
            const drain = () => {
                while (engine.searches[0]?.stopped) engine.answer("e2e4");
            };
            s.cancel = () => {
                engine.told.push("cancel");
                s.cancelled = s.stopped = true;
                if (answersStop) queueMicrotask(drain);
            };
            s.stop = () => {
                engine.told.push("stop");
                s.stopped = true;
                if (answersStop) queueMicrotask(drain);
            };
            engine.searches.push(s);
            return s;
        },
        // The engine's bestmove for its oldest search.
        answer(move) {
            const s = engine.searches.shift();
            s.resolve(s.cancelled ? null : move);
        },
    };
    return engine;
}

async function started(options) {
    const engine = fakeEngine(options);
    const control = new EngineControl(engine);
    const states = [];
    control.onChange = (state) => states.push(state);
    await control.start();
    engine.told.length = 0;
    states.length = 0;
    return { engine, control, states };
}

// A job of the page's kind; heard collects what its onBest was told.
function job(kind, key, heard = [], game = 1, level = undefined) {
    return {
        kind,
        key,
        game,
        level,
        position: () => "position startpos",
        go: () => `go ${key}`,
        onBest: (best) => heard.push(best),
    };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

test("the engine starts into Idle, or into Failed with its reason", async () => {
    const engine = fakeEngine({ fails: true });
    const control = new EngineControl(engine);
    let reason = null;
    control.onFailed = (err) => (reason = err.message);
    await control.start();
    assert.equal(control.state, State.Failed);
    assert.equal(reason, "no WebAssembly");
    assert.ok(!control.up);
    // A job wanted of a failed engine waits for nothing and starts nothing.
    control.want(job(State.Playing, "a"));
    await settled();
    assert.deepEqual(engine.told, ["start"]);

    const up = await started();
    assert.equal(up.control.state, State.Idle);
});

test("an engine that ends is Failed at once, whatever it was doing, and starts nothing more", async () => {
    for (const kind of [State.Idle, State.Playing, State.Analysing, State.Stopping]) {
        const { engine, control, states } = await started({ answersStop: false });
        const failures = [];
        control.onFailed = (err, up) => failures.push([err.message, up]);
        const heard = [];
        if (kind !== State.Idle)
            control.want(job(kind === State.Playing ? kind : State.Analysing, "a", heard));
        if (kind === State.Stopping) control.want(null);
        assert.equal(control.state, kind);
        engine.end(new Error("the engine crashed (unreachable)"));
        await settled();
        assert.equal(control.state, State.Failed, kind);
        assert.deepEqual(failures, [["the engine crashed (unreachable)", true]], kind);
        assert.deepEqual(heard, [], `${kind}: a lost search answered`);
        control.want(job(State.Playing, "b"));
        await settled();
        assert.ok(!engine.told.includes("go b"), `${kind}: a search on an engine gone`);
        assert.equal(states.at(-1), State.Failed);
    }

    // Ended while it shook hands: one failure, as an engine that did not start.
    const engine = fakeEngine({ endsInStart: true });
    const control = new EngineControl(engine);
    const failures = [];
    control.onFailed = (err, up) => failures.push([err.message, up]);
    await control.start();
    assert.equal(control.state, State.Failed);
    assert.deepEqual(failures, [["the engine crashed (unreachable)", false]]);
});

test("a job wanted runs once: its bestmove reaches it, and a new key is a new search", async () => {
    const { engine, control, states } = await started();
    const heard = [];
    control.want(job(State.Playing, "a", heard));
    assert.equal(control.state, State.Playing);
    // The same job wanted again is the search already running.
    control.want(job(State.Playing, "a", heard));
    engine.answer("e2e4");
    await settled();
    assert.deepEqual(heard, ["e2e4"]);
    // Wanted still (the page has not moved on yet), an answered job is not searched again.
    control.want(job(State.Playing, "a", heard));
    await settled();
    control.want(job(State.Playing, "b", heard));
    assert.deepEqual(engine.told, ["ucinewgame", "go a", "go b"]);
    assert.deepEqual(states, [State.Playing, State.Idle, State.Playing]);
});

// Each way out of a search: what runs, what the page wants next, what the engine is told after
// the first go, the states after it, and what the first job hears. Each is the same with the
// isolation headers and without them.
const S = State;
/** @type {[string, string, string | null, string[], string[], (string | null)[]][]} */
// prettier-ignore
const SWAPS = [
    // what, running, wanted next (null: nothing), told, states, heard
    ["analysis not wanted: stopped, its move heard", S.Analysing, null, ["stop"], [S.Stopping, S.Idle], ["e2e4"]],
    ["game's move not wanted: cancelled", S.Playing, null, ["cancel"], [S.Idle], []],
    ["another job after an analysis: cancelled, the next runs", S.Analysing, "b", ["cancel", "go b"], [S.Idle, S.Playing], []],
    ["another job after a game's move: cancelled, the next runs", S.Playing, "b", ["cancel", "go b"], [S.Idle, S.Playing], []],
];

test("a search that is no longer wanted is stopped or cancelled, with the headers or without", async () => {
    for (const [row, kind, next, told, after, heard] of SWAPS)
        for (const isolated of [true, false]) {
            const what = `${row} (isolated: ${isolated})`;
            const { engine, control, states } = await started({ isolated });
            const first = [];
            control.want(job(kind, "a", first));
            control.want(next && job(S.Playing, next));
            await settled();
            assert.deepEqual(engine.told, ["ucinewgame", "go a", ...told], what);
            assert.deepEqual(states, [kind, ...after], what);
            assert.deepEqual(first, heard, what);
            // What the engine still says of a search let go reaches nobody.
            while (engine.searches.length > (next ? 1 : 0)) engine.answer("d2d4");
            await settled();
            assert.deepEqual(first, heard, `${what}: a late answer`);
            assert.equal(control.state, next ? State.Playing : State.Idle, what);
        }
});

test("whatever the page wants meanwhile, the engine ends up on the last job wanted", async () => {
    for (const isolated of [true, false]) {
        const { engine, control } = await started({ isolated });
        const heard = [];
        // A burst of changes, as a double click or a fast sequence of buttons makes: each
        // want while the previous swap is still under way.
        control.want(job(State.Playing, "a", heard));
        // (The analysis, stopped, still hears its own move.)
        control.want(job(State.Analysing, "b"));
        control.want(null);
        control.want(job(State.Playing, "c", heard, 2));
        control.want(job(State.Playing, "d", heard, 3));
        await settled();
        await settled();
        assert.equal(control.state, State.Playing, `isolated ${isolated}`);
        assert.equal(control.job?.key, "d", `isolated ${isolated}`);
        assert.equal(engine.told.filter((l) => l === "go d").length, 1);
        // The last job is the one that hears a move.
        while (engine.searches.length) engine.answer("g1f3");
        await settled();
        assert.deepEqual(heard, ["g1f3"], `isolated ${isolated}`);
        assert.equal(control.state, State.Idle);
    }
});

test("a Stop, then Analyse again before the stopped search answers, runs the new analysis", async () => {
    const { engine, control } = await started({ answersStop: false });
    const first = [];
    control.want(job(State.Analysing, "a", first));
    control.want(null);
    assert.equal(control.state, State.Stopping);
    control.want(job(State.Analysing, "b"));
    // Nothing starts until the stopped search has answered.
    assert.deepEqual(engine.told, ["ucinewgame", "go a", "stop"]);
    engine.answer("e2e4");
    await settled();
    assert.deepEqual(first, ["e2e4"]);
    assert.equal(control.state, State.Analysing);
    assert.equal(control.job?.key, "b");
});

test("each search runs at its job's strength: a game's level, full strength for analysis", async () => {
    const { engine, control } = await started();
    const FULL = ["setoption name UCI_LimitStrength value false"];
    const AT = (elo) => [
        "setoption name UCI_LimitStrength value true",
        `setoption name UCI_Elo value ${elo}`,
    ];
    assert.deepEqual(strengthLines(null), FULL);
    assert.deepEqual(strengthLines(600), AT(600));
    /** @type {[string, string, number, number | null | undefined, boolean, string[]][]} */
    // prettier-ignore
    const steps = [
        // what, kind, game, level, answered (else let go by the next), told before its go
        ["a game at full strength: the engine's own default", State.Playing, 1, null, true, ["ucinewgame"]],
        ["an analysis after it: nothing to change", State.Analysing, 1, undefined, true, []],
        ["a game at 600", State.Playing, 2, 600, true, ["ucinewgame", ...AT(600)]],
        ["its next move: the engine is at 600 still", State.Playing, 2, 600, true, []],
        ["an analysis: back to full strength", State.Analysing, 2, null, false, FULL],
        ["the game's move again (the analysis let go): 600 again", State.Playing, 2, 600, false, ["cancel", ...AT(600)]],
        ["an analysis in its place", State.Analysing, 2, null, true, ["cancel", ...FULL]],
        ["a game at 2000", State.Playing, 3, 2000, true, ["ucinewgame", ...AT(2000)]],
    ];
    for (const [i, [what, kind, game, level, answered, told]] of steps.entries()) {
        engine.told.length = 0;
        control.want(job(kind, `k${i}`, [], game, level));
        await settled();
        assert.deepEqual(engine.told, [...told, `go k${i}`], what);
        if (answered) {
            engine.answer("e2e4");
            await settled();
        }
    }
});
