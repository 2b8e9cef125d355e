// The game in progress kept in the browser's storage, so that a reload, a closed tab or a
// crash does not lose it: the page offers it back on the next visit. Storage that is full,
// switched off or holding something else is no reason to stop the page: it just keeps nothing.

const KEY = "tolvane.game";
const VERSION = 1;

// What is kept: the game (Game.toJSON) and the page's settings it was started with.
/** @param {object} game @param {object} settings */
export function keep(game, settings) {
    try {
        localStorage.setItem(
            KEY,
            JSON.stringify({ version: VERSION, game, settings, at: Date.now() }),
        );
    } catch {
        // Nothing kept.
    }
}

/** @returns {{ game: any, settings: any, at: number } | null} */
export function kept() {
    try {
        const data = JSON.parse(localStorage.getItem(KEY) ?? "null");
        return data?.version === VERSION && data.game && data.settings ? data : null;
    } catch {
        return null;
    }
}

export function forget() {
    try {
        localStorage.removeItem(KEY);
    } catch {
        // Nothing to forget.
    }
}
