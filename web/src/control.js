// What the engine is doing for the page, as one state with named moves between them, and the one
// place that starts, swaps and stops a search. The engine's own queue (engine.js) keeps the
// searches that the engine still answers; this keeps the one that the page waits for.
//
//   Starting  --engine up-->  Idle            Starting  --no engine-->  Failed
//   Idle      --run-->        Playing | Analysing
//   Playing | Analysing  --bestmove-->  Idle
//   Analysing --stop-->       Stopping  --bestmove-->  Idle      (isolated: stop reaches it)
//   Playing | Analysing | Stopping  --cancel-->  Idle            (its bestmove is dropped)
//   any search  --drop-->     Idle (isolated: cancel), else Starting (a fresh engine)
//   Analysing --stop-->       Starting  (not isolated: stop cannot reach a running search)

export const State = Object.freeze({
    Starting: "starting", // the engine loads, or a fresh one replaces a busy one
    Idle: "idle",
    Playing: "playing", // the search for the engine's move in the game
    Analysing: "analysing",
    Stopping: "stopping", // Stop was pressed; the analysis's bestmove is on its way
    Failed: "failed",
});

/** @typedef {typeof State[keyof typeof State]} StateName */

export class EngineControl {
    constructor(engine) {
        this.engine = engine;
        /** @type {StateName} */
        this.state = State.Starting;
        // The search the page waits for: set in Playing, Analysing and Stopping.
        this.search = null;
        // What the search's promise becomes once the page has heard its end.
        this.result = null;
        /** @type {(state: StateName) => void} */
        this.onChange = () => {};
        /** @type {(err: Error) => void} */
        this.onFailed = () => {};
    }

    get up() {
        return this.state !== State.Starting && this.state !== State.Failed;
    }

    get analysing() {
        return this.state === State.Analysing || this.state === State.Stopping;
    }

    /** @param {StateName} state */
    to(state, search = null) {
        this.state = state;
        this.search = search;
        if (!search) this.result = null;
        this.onChange(state);
    }

    // Starting, then Idle, or Failed with the reason told to onFailed.
    async start() {
        return this.boot(() => this.engine.start());
    }

    async restart() {
        this.to(State.Starting);
        return this.boot(() => this.engine.restart());
    }

    async boot(load) {
        try {
            await load();
        } catch (err) {
            this.to(State.Failed);
            this.onFailed(err);
            return;
        }
        this.to(State.Idle);
    }

    // The one place a search starts, from Idle: kind is Playing or Analysing. Resolves with the
    // bestmove's move, or with null when the page let the search go (cancel, drop) first.
    run(kind, position, go, onInfo) {
        if (this.state !== State.Idle) throw new Error(`a search started while ${this.state}`);
        const search = this.engine.search(position, go, onInfo);
        this.to(kind, search);
        this.result = search.done.then((best) => {
            if (this.search !== search) return null;
            this.to(State.Idle);
            return best;
        });
        return this.result;
    }

    // Stop: the analysis ends with its bestmove, which is awaited (and heard by run's caller
    // first). Without the isolation headers stop cannot reach it: a fresh engine instead.
    async stop() {
        if (!this.analysing) return;
        if (!this.engine.isolated) return this.restart();
        this.to(State.Stopping, this.search);
        this.engine.stop();
        await this.result;
    }

    // Lets the search go without waiting for it: the engine still answers it, and its lines are
    // dropped.
    cancel() {
        const search = this.search;
        if (!search) return;
        this.to(State.Idle);
        search.cancel();
    }

    // Ends whatever the page had the engine do, before the game changes under it: a search that
    // stop can reach is cancelled, else a fresh engine replaces the busy one.
    async drop() {
        if (!this.search) return;
        if (this.engine.isolated) return this.cancel();
        await this.restart();
    }
}
