// What the engine is doing for the page, as one state with named moves between them, and the one
// place that starts, swaps and stops a search, at the strength it is for (a game's level, or
// full strength, as every analysis is). The page never starts or stops a search itself:
// after every change it says what it wants the engine on (want: a job, or nothing), and this
// brings the engine there from whatever it is doing, one move at a time. So no click, at any
// moment, can leave the engine idle on a game that waits for it, nor busy on one that is gone.
// The engine's own queue (engine.js) keeps the searches that the engine still answers; this keeps
// the one that the page waits for.
//
//   Starting  --engine up-->  Idle            Starting  --no engine-->  Failed
//   Idle      --a job wanted-->  Playing | Analysing
//   Playing | Analysing  --bestmove-->  Idle            (the job hears its move)
//   Analysing --nothing wanted-->  Stopping  --bestmove-->  Idle   (heard too)
//   Playing | Analysing  --another job wanted-->  Idle   (cancelled: its lines dropped)
//   any state  --the engine ended-->  Failed

export const State = Object.freeze({
    Starting: "starting", // the engine loads
    Idle: "idle",
    Playing: "playing", // the search for the engine's move in the game
    Analysing: "analysing",
    Stopping: "stopping", // the analysis is no longer wanted; its bestmove is on its way
    Failed: "failed",
});

/** @typedef {typeof State[keyof typeof State]} StateName */

// The options that put the engine at a level of its Elo scale, or back at full strength (null).
/** @param {number | null} level */
export function strengthLines(level) {
    if (level === null) return ["setoption name UCI_LimitStrength value false"];
    return ["setoption name UCI_LimitStrength value true", `setoption name UCI_Elo value ${level}`];
}

/**
 * What the page wants the engine on. key names it: the same key is the same job, kept running,
 * and a job whose search has answered is not run again. position and go are asked for when the
 * search starts (the clocks then), and game is the game's number: a new one gets "ucinewgame".
 * level is the strength the search runs at: a game's level, or full strength (null, left out),
 * which every analysis has. lines is how many lines the search reports (MultiPV): 1 unless
 * said, as every game's move is searched.
 * @typedef {{ kind: StateName, key: string, game: number, level?: number | null, lines?: number,
 *     position: () => string, go: () => string, onInfo?: (line: string) => void,
 *     onBest?: (best: string | null, errors: string[]) => void }} Job
 */

export class EngineControl {
    constructor(engine) {
        this.engine = engine;
        /** @type {StateName} */
        this.state = State.Starting;
        /** @type {Job | null} the job wanted now */
        this.wanted = null;
        /** @type {Job | null} the job of the search running (Playing, Analysing, Stopping) */
        this.job = null;
        // The engine's search of that job.
        this.search = null;
        /** @type {string | null} the key of the last job whose search answered */
        this.answered = null;
        /** @type {number | null} the game the engine was last told of */
        this.game = null;
        // The level the engine was last told of; it starts at full strength.
        /** @type {number | null} */
        this.level = null;
        // The threads a search at full strength runs on, asked for as each search starts; a
        // level's search runs on one, as its node budget and its choice were measured on one.
        // The engine starts on one.
        /** @type {() => number} */
        this.threads = () => 1;
        this.sentThreads = 1;
        // The number of lines the engine was last told of (MultiPV); it starts at one.
        this.lines = 1;
        // settle() is running: a want() meanwhile is read by its loop.
        this.settling = false;
        /** @type {(state: StateName) => void} */
        this.onChange = () => {};
        /** @type {(err: Error, started: boolean) => void} */
        this.onFailed = () => {};
        engine.onEnd = (/** @type {Error} */ err) => this.fail(err);
    }

    get up() {
        return this.state !== State.Starting && this.state !== State.Failed;
    }

    get analysing() {
        return this.state === State.Analysing || this.state === State.Stopping;
    }

    /** @param {StateName} state */
    to(state) {
        this.state = state;
        this.onChange(state);
    }

    // Starting, then Idle, or Failed with the reason told to onFailed.
    async start() {
        try {
            await this.engine.start();
        } catch (err) {
            return this.fail(err);
        }
        // It may have ended while it shook hands.
        if (this.state === State.Failed) return;
        this.game = null;
        this.to(State.Idle);
        this.settle();
    }

    // The engine is gone, whatever it was doing (it crashed, or ended): what it was searching
    // will never answer, so nothing waits for it. started says whether it had come up first.
    /** @param {Error} err */
    fail(err) {
        if (this.state === State.Failed) return;
        const started = this.state !== State.Starting;
        this.job = null;
        this.search = null;
        this.to(State.Failed);
        this.onFailed(err, started);
    }

    /** @param {Job | null} job */
    want(job) {
        this.wanted = job;
        this.settle();
    }

    // Moves the engine, one step after another, towards the job wanted: the loop reads `wanted`
    // afresh after each step, so what the page asked for meanwhile is what it reaches.
    settle() {
        if (this.settling) return;
        this.settling = true;
        try {
            for (;;) {
                const want = this.wanted;
                // A loading engine settles when it is up; a stopping search when it answers.
                if (!this.up || this.state === State.Stopping) return;
                if (this.job) {
                    if (want?.key === this.job.key) return;
                    if (!want && this.state === State.Analysing) return this.stopAnalysis();
                    this.cancel();
                    continue;
                }
                if (want && want.key !== this.answered) this.run(want);
                return;
            }
        } finally {
            this.settling = false;
        }
    }

    /** @param {Job} job */
    run(job) {
        if (job.game !== this.game) this.engine.send("ucinewgame");
        this.game = job.game;
        // Set before the position and the go, the options meet the search they are for: a search
        // let go that the engine still runs has read its own already.
        const level = job.level ?? null;
        if (level !== this.level) for (const line of strengthLines(level)) this.engine.send(line);
        this.level = level;
        const threads = level === null ? this.threads() : 1;
        if (threads !== this.sentThreads)
            this.engine.send(`setoption name Threads value ${threads}`);
        this.sentThreads = threads;
        const lines = job.lines ?? 1;
        if (lines !== this.lines) this.engine.send(`setoption name MultiPV value ${lines}`);
        this.lines = lines;
        const search = this.engine.search(job.position(), job.go(), job.onInfo);
        this.job = job;
        this.search = search;
        this.to(job.kind);
        search.done.then((best) => {
            if (this.search !== search) return;
            this.job = null;
            this.search = null;
            this.answered = job.key;
            this.to(State.Idle);
            job.onBest?.(best, search.errors ?? []);
            this.settle();
        });
    }

    // An analysis that is no longer wanted ends with its bestmove, which its job still hears.
    stopAnalysis() {
        this.to(State.Stopping);
        this.search.stop();
    }

    // Lets the search go without waiting for it: the engine still answers it, and its lines are
    // dropped.
    cancel() {
        const search = this.search;
        this.job = null;
        this.search = null;
        this.to(State.Idle);
        search?.cancel();
    }
}
