// The page a bundler builds: it imports the package by its name, as an application would, and
// reports what the engine said to the server that served it (the test reads its log): the
// handshake, four threads where the build has them (an isolated page), a search with a limit,
// stop and isready during go infinite, and the end.
import Tolvane from "tolvane";

async function run() {
    const report = {};
    try {
        const engine = await Tolvane();
        report.isolated = engine.isolated;
        report.threads = engine.threads;
        /** @type {((line: string) => void) | null} */
        let waiter = null;
        engine.listen((line) => waiter && waiter(line));
        /** @param {RegExp} pattern @returns {Promise<string>} */
        const wait = (pattern) =>
            new Promise((resolve, reject) => {
                const timer = setTimeout(() => reject(new Error(`no ${pattern}`)), 15000);
                waiter = (line) => {
                    if (!pattern.test(line)) return;
                    waiter = null;
                    clearTimeout(timer);
                    resolve(line);
                };
            });
        engine.send("uci");
        report.id = await wait(/^id name /);
        if (engine.threads >= 4) {
            engine.send("setoption name Threads value 4");
            engine.send("isready");
            report.four = await wait(/^(readyok|info string .*)$/);
        }
        engine.send("position startpos");
        engine.send("go depth 6");
        report.depth = await wait(/^bestmove /);
        engine.send("go infinite");
        await wait(/^info score .* depth 5 /);
        engine.send("isready");
        report.isready = await wait(/^(readyok|bestmove .*)$/);
        engine.send("stop");
        report.stop = await wait(/^bestmove /);
        engine.send("quit");
        report.exited = await engine.exited;
    } catch (e) {
        report.error = e instanceof Error ? e.message : String(e);
    }
    document.body.textContent = JSON.stringify(report);
    fetch(`/report?${encodeURIComponent(JSON.stringify(report))}`);
}

run();
