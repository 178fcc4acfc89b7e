// The names tests used before the shared harness; each one is the harness's
// own helper. New tests import from harness.mjs.

import * as harness from "./harness.mjs";

export { copyExecutable } from "./harness.mjs";

export const makeAppHome = () => harness.makeHome("plugins");

export const startSession = ({ binary, dirs, env = {} }) =>
  harness.startSession({ dirs, answers: env.TESSAVOLTA_DIALOG_RESPONSES ?? "" }, { binary, env });

/** Runs `body` with the platform as `p`; answers {value} or, on a rejection, {error: message}. */
export async function inPage(driver, body, ...args) {
  try {
    return { value: await harness.inPage(driver, `const p = platform; ${body}`, ...args) };
  } catch (error) {
    return { error: error.message.replace(/^in page: /, "") };
  }
}
