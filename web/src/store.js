// The game in progress kept in the browser's storage, so that a reload, a closed tab or a
// crash does not lose it: the page offers it back on the next visit. Storage that is full,
// switched off or holding something else is no reason to stop the page: it just keeps nothing.
// The page's settings are kept here too.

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

// The page's own settings (sounds, the engine's threads), each under its key; what cannot be read
// is the default.
const SETTING = "tolvane.setting.";

/** @param {string} name @param {any} fallback */
export function setting(name, fallback) {
    try {
        const text = localStorage.getItem(SETTING + name);
        return text === null ? fallback : JSON.parse(text);
    } catch {
        return fallback;
    }
}

/** @param {string} name @param {any} value */
export function keepSetting(name, value) {
    try {
        localStorage.setItem(SETTING + name, JSON.stringify(value));
    } catch {
        // Not kept: the default comes back next time.
    }
}
