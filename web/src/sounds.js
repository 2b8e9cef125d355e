// The page's sounds, off until the user turns them on: a move, a capture, a check and the end of
// a game, each a few notes made with the Web Audio API (no sound files to load). A browser
// without it, or one that refuses to play, leaves the page silent and says nothing: sound is a
// nicety. played counts what was played, for the browser tests, whatever the speakers did.

/** @typedef {"move" | "capture" | "check" | "end"} Kind */

// Each sound as notes: [frequency in Hz, start and length in seconds, wave].
/** @type {Record<Kind, [number, number, number, OscillatorType][]>} */
const NOTES = {
    move: [[520, 0, 0.05, "triangle"]],
    capture: [
        [330, 0, 0.05, "square"],
        [220, 0.04, 0.08, "triangle"],
    ],
    check: [
        [880, 0, 0.07, "sine"],
        [880, 0.11, 0.07, "sine"],
    ],
    end: [
        [523, 0, 0.14, "sine"],
        [659, 0.13, 0.14, "sine"],
        [784, 0.26, 0.3, "sine"],
    ],
};
// Loud enough to hear beside the page's other noise, well short of clipping.
const VOLUME = 0.15;

export class Sounds {
    constructor() {
        this.on = false;
        /** @type {Record<Kind, number>} */
        this.played = { move: 0, capture: 0, check: 0, end: 0 };
        /** @type {AudioContext | null | undefined} undefined until first asked for */
        this.context = undefined;
    }

    // A browser lets audio start only once the user has touched the page: from the user's own
    // click (gesture true) the audio starts at once, else with the first sound.
    /** @param {boolean} on @param {boolean} [gesture] */
    enable(on, gesture = false) {
        this.on = on;
        if (on && gesture) this.audio();
    }

    // A move of chess.js's verbose kind: a check (or mate) sounds as a check, else a capture or a
    // plain move.
    /** @param {{ san: string, captured?: string }} m */
    move(m) {
        this.play(/[+#]$/.test(m.san) ? "check" : m.captured ? "capture" : "move");
    }

    end() {
        this.play("end");
    }

    /** @param {Kind} kind */
    play(kind) {
        if (!this.on) return;
        this.played[kind]++;
        const ctx = this.audio();
        if (!ctx) return;
        try {
            const t0 = ctx.currentTime + 0.01;
            for (const [freq, start, length, wave] of NOTES[kind]) {
                const osc = ctx.createOscillator();
                const gain = ctx.createGain();
                osc.type = wave;
                osc.frequency.value = freq;
                // A quick rise and an exponential fall, so that no note clicks.
                gain.gain.setValueAtTime(0.0001, t0 + start);
                gain.gain.exponentialRampToValueAtTime(VOLUME, t0 + start + 0.01);
                gain.gain.exponentialRampToValueAtTime(0.0001, t0 + start + length);
                osc.connect(gain).connect(ctx.destination);
                osc.start(t0 + start);
                osc.stop(t0 + start + length + 0.02);
            }
        } catch {
            // A context that has gone (closed by the browser): silence.
        }
    }

    /** @returns {AudioContext | null} */
    audio() {
        if (this.context === undefined) {
            const Context = window.AudioContext ?? /** @type {any} */ (window).webkitAudioContext;
            try {
                this.context = Context ? new Context() : null;
            } catch {
                this.context = null;
            }
        }
        if (this.context?.state === "suspended") this.context.resume().catch(() => {});
        return this.context ?? null;
    }
}
