// The page offline: the service worker (sw.js) keeps the page, its libraries and the engine, so
// that after one visit the page loads and plays with no network. A new release installs beside
// the old one and waits; the page says so, and the reload it offers puts the new one in place
// (the game in progress is kept, see store.js).

/** @param {(reload: () => void) => void} onUpdate called when a new version waits */
export function goOffline(onUpdate) {
    if (!("serviceWorker" in navigator)) return;
    let asked = false;
    navigator.serviceWorker.addEventListener("controllerchange", () => {
        // The first worker takes the page over too: only the update the user asked for reloads.
        if (asked) location.reload();
    });
    navigator.serviceWorker
        .register("sw.js")
        .then((reg) => {
            const waiting = () => {
                const worker = reg.waiting;
                if (!worker || !navigator.serviceWorker.controller) return;
                onUpdate(() => {
                    asked = true;
                    worker.postMessage("take-over");
                });
            };
            waiting();
            reg.addEventListener("updatefound", () => {
                const worker = reg.installing;
                worker?.addEventListener("statechange", () => {
                    if (worker.state === "installed") waiting();
                });
            });
        })
        .catch((err) => console.warn(`The page cannot work offline here: ${err.message}`));
}
