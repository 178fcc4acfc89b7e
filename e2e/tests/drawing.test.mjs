import { test } from "node:test";
import assert from "node:assert/strict";
import { inPage, startApp } from "../lib/harness.mjs";

// The rest of the suite runs the page composited (see run.sh); this run keeps
// the app's own choice, which on a machine without a GPU is direct drawing.
test("with the app's own drawing choice the page renders and animates", async () => {
  const app = await startApp({ prefix: "drawing", env: { WEBKIT_DISABLE_COMPOSITING_MODE: undefined } });
  try {
    const frames = await inPage(
      app.driver,
      `const times = [];
      await new Promise((done) => {
        const step = (t) => (times.push(t), times.length < 30 ? requestAnimationFrame(step) : done());
        requestAnimationFrame(step);
      });
      return times;`,
    );
    assert.equal(frames.length, 30);
    assert.ok(
      frames.every((t, i) => i === 0 || t > frames[i - 1]),
      "animation frames advance",
    );
    const header = await inPage(
      app.driver,
      "return document.querySelector('#root header')?.getBoundingClientRect().height;",
    );
    assert.ok(header > 0, "the frame's header is laid out");
  } finally {
    await app.stop();
  }
});
