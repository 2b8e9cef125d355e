// The engine in its worker, and the UCI lines to and from it. Searches are answered in the order
// they were sent, so a queue of pending searches says which one each info and bestmove line
// belongs to; a search that the page no longer wants stays in the queue, its lines dropped.

const MODULE = "./engine/tolvane.js";
// The log keeps this many lines; a search's currmove lines come twenty a depth, and the log
// shows them only when asked (see noise), so it keeps enough to show the rest around them.
const LOG_LINES = 2000;

// The lines a search prints about the move it is on: many, and of no use after the moment.
export const noise = (line) =>
    /^info( depth \d+)? currmove /.test(line) || /^info depth \d+$/.test(line);

export class Engine {
    constructor() {
        this.name = "Tolvane";
        this.isolated = false;
        this.log = [];
        /** @type {string[]} what the engine said to "uci": its name and its options */
        this.listing = [];
        /** @type {(text: string) => void} */
        this.onLog = () => {};
        this.searches = [];
        this.waiting = [];
        this.worker = null;
        /** @type {(err: Error) => void} told once, when the engine has ended */
        this.onEnd = () => {};
    }

    // Loads the module and shakes hands; rejects with a readable Error when the browser lacks
    // WebAssembly or workers, or when the engine does not answer.
    async start() {
        if (typeof WebAssembly !== "object") throw new Error("this browser has no WebAssembly");
        if (typeof Worker !== "function") throw new Error("this browser has no Web Workers");
        let Tolvane;
        try {
            Tolvane = (await import(MODULE)).default;
        } catch (err) {
            throw new Error(`the engine's module did not load (${err.message})`, { cause: err });
        }
        this.worker = await Tolvane();
        this.isolated = Boolean(this.worker.isolated);
        this.worker.exited.then((exit) => this.ended(exit));
        this.worker.listen((line) => this.received(line));
        const id = await this.exchange("uci", "uciok");
        this.listing = id;
        const name = id.find((l) => l.startsWith("id name "));
        if (name) this.name = name.slice("id name ".length);
        await this.ready();
    }

    terminate() {
        this.worker?.terminate();
        this.worker = null;
    }

    // Only lines the page composed itself come here. A line break inside one would smuggle in a
    // second command: the module refuses such a line, throwing before it is sent or logged.
    send(line) {
        this.worker.send(line);
        this.record("> " + line);
    }

    // Sends a command and collects every line up to the one that answers it; rejects if the
    // engine ends first.
    exchange(command, answer) {
        return new Promise((resolve, reject) => {
            this.waiting.push({ answer, lines: [], resolve, reject });
            this.send(command);
        });
    }

    // The engine has ended, by a crash or otherwise: nothing it was asked will be answered, so
    // every search resolves as cancelled and every exchange fails, with the reason.
    ended(exit) {
        const why = {
            quit: () => `the engine ended (exit status ${exit.status})`,
            terminate: () => "the engine was ended (terminate())",
            crash: () => `the engine crashed (${exit.message})`,
        }[exit.reason]();
        const err = new Error(why);
        this.note(`(${why})`);
        for (const s of this.searches) s.resolve(null);
        for (const w of this.waiting) w.reject(err);
        this.searches = [];
        this.waiting = [];
        this.onEnd(err);
    }

    // isready/readyok: resolves with the lines the engine printed meanwhile (its error messages
    // among them) once everything sent before has been handled.
    ready() {
        return this.exchange("isready", "readyok");
    }

    // Sets the position and starts a search; returns {done, stop, cancel, errors}: done resolves
    // with the bestmove text (null for a search cancelled, or lost with the engine). stop ends the
    // search, whose bestmove still comes; cancel ends it and drops what it says.
    search(position, go, onInfo) {
        const entry = { onInfo, cancelled: false, stopped: false, started: false, errors: [] };
        entry.done = new Promise((resolve) => (entry.resolve = resolve));
        this.send(position);
        this.searches.push(entry);
        this.send(go);
        // A "stop" reaches the search the engine is on: one still queued behind another is sent
        // its stop once it starts (see received), or the stop would end the other instead.
        entry.stop = () => {
            if (entry.stopped) return;
            entry.stopped = true;
            if (this.searches[0] === entry) this.send("stop");
        };
        entry.cancel = () => {
            entry.cancelled = true;
            entry.stop();
        };
        return entry;
    }

    received(line) {
        this.record(line);
        const search = this.searches[0];
        if (line.startsWith("bestmove")) {
            if (!search) return;
            this.searches.shift();
            search.resolve(search.cancelled ? null : line.split(/\s+/)[1]);
            // A search stopped while still queued is stopped as soon as it starts.
            if (this.searches[0]?.stopped) this.send("stop");
            return;
        }
        if (line.startsWith("info ")) {
            if (search) search.started = true;
            if (search && !search.cancelled) search.onInfo?.(line);
            return;
        }
        // What the engine says of a search's position ("position(): illegal move", "load_fen():
        // ...") comes before its first info line: the search's own complaint.
        if (search && !search.started && /^(position|load_fen)\(\): /.test(line)) {
            search.errors.push(line);
            return;
        }
        const waiter = this.waiting[0];
        if (!waiter) return;
        if (line.split(/\s+/)[0] === waiter.answer) {
            this.waiting.shift();
            waiter.resolve(waiter.lines);
        } else {
            waiter.lines.push(line);
        }
    }

    note(text) {
        this.record(text);
    }

    record(text) {
        this.log.push(text);
        if (this.log.length > LOG_LINES) this.log.splice(0, this.log.length - LOG_LINES);
        this.onLog(text);
    }
}
