// webpack's settings for the page: where it starts and where the bundle goes, as any project
// says them; nothing for the package.
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

export default {
    mode: "production",
    entry: path.join(here, "app", "main.js"),
    output: { path: path.join(here, "out", "webpack"), clean: true },
};
