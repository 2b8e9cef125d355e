// A question before a step that would lose the game in progress: a modal <dialog> of the page's
// own, so that the engine goes on playing while it is open (the platform's confirm() would stop
// the page, clocks and all). While it is open the rest of the page takes no clicks. The answer
// is taken in the click itself, so the step it allows is done before anything else can happen.

/** @type {((yes: boolean) => void) | null} the answer of the question open */
let answer = null;

/**
 * Resolves true for the first button, false for the second, Escape or a newer question.
 * @param {HTMLDialogElement} box holding a p, and buttons with the values "yes" and "no"
 * @param {string} question
 * @param {string} yes what the first button says
 */
export function ask(box, question, yes) {
    const text = /** @type {HTMLElement} */ (box.querySelector("p"));
    const yesButton = /** @type {HTMLButtonElement} */ (box.querySelector('button[value="yes"]'));
    const noButton = /** @type {HTMLButtonElement} */ (box.querySelector('button[value="no"]'));
    answer?.(false);
    text.textContent = question;
    yesButton.textContent = yes;
    box.showModal();
    yesButton.focus();
    return new Promise((resolve) => {
        const done = (/** @type {boolean} */ yes) => {
            if (answer !== done) return;
            answer = null;
            box.close();
            resolve(yes);
        };
        answer = done;
        yesButton.onclick = () => done(true);
        noButton.onclick = () => done(false);
        box.oncancel = (e) => {
            e.preventDefault();
            done(false);
        };
    });
}
