// How many threads the engine searches on: from 1 to the most its "uci" listing offers (16 for
// the build with threads, which an isolated page runs; 1 for the build without), by default half
// the processors the browser reports, so that the page leaves the machine room for the rest.

// The most threads that the listing's "option name Threads type spin ... max N" allows; 1 when
// it names none.
/** @param {string[]} listing */
export function maxThreads(listing) {
    const line = listing.find((l) => /^option name Threads type spin( |$)/.test(l));
    const max = Number(line?.match(/ max (\d+)/)?.[1]);
    return Number.isInteger(max) && max >= 1 ? max : 1;
}

/** @param {number} max @param {number | undefined} cores */
export function defaultThreads(max, cores) {
    const half = Math.floor((Number(cores) || 1) / 2);
    return Math.min(max, Math.max(1, half));
}

// A kept or picked count, if it is one the engine takes, else null.
/** @param {unknown} value @param {number} max */
export function readThreads(value, max) {
    const n = Number(value);
    return Number.isInteger(n) && n >= 1 && n <= max ? n : null;
}
