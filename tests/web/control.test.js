// The page's engine state (web/src/control.js) against a stand-in for the engine: each move
// between the states, with and without the isolation headers, and what the engine is told.
import assert from "node:assert/strict";
import { test } from "node:test";

import { EngineControl, State } from "../../web/src/control.js";

// An engine whose searches end when the test says: it records what it was asked to do.
function fakeEngine({ isolated = true, fails = false } = {}) {
    const engine = {
        isolated,
        told: [],
        searches: [],
        async start() {
            engine.told.push("start");
            if (fails) throw new Error("no WebAssembly");
        },
        async restart() {
            engine.told.push("restart");
            for (const s of engine.searches) s.resolve(null);
        },
        search(position, go) {
            engine.told.push(go);
            const s = { cancelled: false };
            s.done = new Promise((resolve) => (s.resolve = resolve));
            s.cancel = () => {
                engine.told.push("cancel");
                s.cancelled = true;
                s.resolve(null);
            };
            engine.searches.push(s);
            return s;
        },
        stop() {
            engine.told.push("stop");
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
    return { engine, control, states };
}

test("the engine starts into Idle, or into Failed with its reason", async () => {
    const up = await started();
    assert.deepEqual(up.states, [State.Idle]);
    assert.ok(up.control.up);

    const engine = fakeEngine({ fails: true });
    const control = new EngineControl(engine);
    let reason = null;
    control.onFailed = (err) => (reason = err.message);
    await control.start();
    assert.equal(control.state, State.Failed);
    assert.equal(reason, "no WebAssembly");
    assert.ok(!control.up);
    assert.throws(() => control.run(State.Playing, "position startpos", "go depth 1"));
});

test("a search runs from Idle and ends in Idle with its move; another cannot start meanwhile", async () => {
    const { engine, control, states } = await started();
    const best = control.run(State.Playing, "position startpos", "go movetime 100");
    assert.equal(control.state, State.Playing);
    assert.throws(() => control.run(State.Analysing, "position startpos", "go infinite"));
    engine.answer("e2e4");
    assert.equal(await best, "e2e4");
    assert.deepEqual(states, [State.Idle, State.Playing, State.Idle]);
});

// Each way out of a search: what the page asks, what the engine is told, the states it goes
// through, and what the search's caller hears.
const S = State;
/** @type {[string, boolean, string, "stop" | "drop" | "cancel", string[], string[], string | null][]} */
// prettier-ignore
const ENDINGS = [
    // what, isolated, from, the page's call, told after the go, states after that, heard
    ["Stop, isolated", true, S.Analysing, "stop", ["stop"], [S.Stopping, S.Idle], "e2e4"],
    ["Stop, not isolated", false, S.Analysing, "stop", ["restart"], [S.Starting, S.Idle], null],
    ["drop, isolated", true, S.Playing, "drop", ["cancel"], [S.Idle], null],
    ["drop, not isolated", false, S.Analysing, "drop", ["restart"], [S.Starting, S.Idle], null],
    ["cancel, not isolated", false, S.Playing, "cancel", ["cancel"], [S.Idle], null],
];

test("Stop, drop and cancel leave a search as the page's state says", async () => {
    for (const [what, isolated, kind, call, told, after, heard] of ENDINGS) {
        const { engine, control, states } = await started({ isolated });
        const order = [];
        const best = control.run(kind, "position startpos", "go infinite");
        best.then(() => order.push("heard"));
        const asked = control[call]();
        // Stop waits for the bestmove that stop brings; the others wait for nothing.
        if (call === "stop" && isolated) engine.answer("e2e4");
        await asked;
        order.push("returned");
        assert.equal(await best, heard, what);
        assert.deepEqual(engine.told, ["start", "go infinite", ...told], what);
        assert.deepEqual(states, [State.Idle, kind, ...after], what);
        if (heard !== null) assert.deepEqual(order, ["heard", "returned"], `${what}: order`);
        // What the engine still says of a search let go reaches nobody.
        if (engine.searches.length) engine.answer("d2d4");
        assert.equal(control.state, State.Idle, what);
    }
});

test("from Idle, Stop and drop do nothing", async () => {
    const { engine, control, states } = await started({ isolated: false });
    await control.stop();
    await control.drop();
    control.cancel();
    assert.deepEqual(engine.told, ["start"]);
    assert.deepEqual(states, [State.Idle]);
});
