// The service worker that keeps the page for use offline: every file of the release in one cache
// named by the release's version, served from there first. tools/web.py writes the version (a
// hash of the files) and the file list into the two lines below, so that a new release is a new
// worker: it fills its own cache, waits until the page lets it take over, then drops the old one.
const VERSION = "dev";
const FILES = ["./"];

const CACHE = `tolvane-${VERSION}`;
const worker = /** @type {any} */ (self);

worker.addEventListener("install", (event) => {
    event.waitUntil(
        caches
            .open(CACHE)
            .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: "reload" })))),
    );
});

worker.addEventListener("activate", (event) => {
    event.waitUntil(
        (async () => {
            for (const name of await caches.keys())
                if (name.startsWith("tolvane-") && name !== CACHE) await caches.delete(name);
            await worker.clients.claim();
        })(),
    );
});

worker.addEventListener("message", (event) => {
    if (event.data === "take-over") worker.skipWaiting();
});

worker.addEventListener("fetch", (event) => {
    const request = event.request;
    if (request.method !== "GET" || new URL(request.url).origin !== location.origin) return;
    event.respondWith(
        caches
            .open(CACHE)
            .then(
                async (cache) =>
                    (await cache.match(request, { ignoreSearch: true })) ?? fetch(request),
            ),
    );
});
