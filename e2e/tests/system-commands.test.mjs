import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { ffmpeg, inPage, startApp } from "../lib/harness.mjs";

let app;
let clip;
let still;

before(async () => {
  app = await startApp({ prefix: "commands" });
  clip = path.join(app.dirs.temp, "clip.mp4");
  still = path.join(app.dirs.temp, "still.png");
  await ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x90:rate=10", "-t", "1", "-pix_fmt", "yuv420p", clip);
  await ffmpeg("-f", "lavfi", "-i", "color=c=blue:s=32x16", "-frames:v", "1", still);
});
after(async () => app?.stop());

test("a system command answers through the bridge, its progress arriving in order before the reply", async () => {
  const result = await inPage(
    app.driver,
    `const seen = [];
     const onProgress = platform.commands.createChannel();
     onProgress.onmessage = (m) => seen.push(m);
     const reply = await platform.commands.invoke('probe_media_batch', {
       items: [{ path: args[0], kind: 'video' }, { path: args[1], kind: 'image' }],
       onProgress,
     });
     return { seenAtReply: seen.map((m) => [m.index, m.total, m.path, m.result.status]), reply };`,
    clip,
    still,
  );
  assert.deepEqual(result.seenAtReply, [
    [0, 2, clip, "ok"],
    [1, 2, still, "ok"],
  ]);
  assert.equal(result.reply.length, 2);
  assert.equal(result.reply[0].status, "ok");
  assert.equal(result.reply[0].data.width, 160);
  assert.equal(result.reply[1].data.width, 32);
});

test("a system command with undecodable arguments is rejected with a message naming it", async () => {
  const outcome = await inPage(
    app.driver,
    `try { return { reply: await platform.commands.invoke('probe_media', { path: 42 }) }; }
     catch (e) { return { rejected: e.message }; }`,
  );
  assert.match(outcome.rejected ?? JSON.stringify(outcome), /probe_media.*path/);
});
