// The native services as the web interface uses them, in the real app with
// media generated here: a folder import whose every file is probed by the
// native side with one progress message each, a muxed MP4 export that runs
// through `run_export` and writes a file of the timeline's length, and a
// cancel during an export that leaves nothing on disk.
//
// The page's command calls are watched from inside the page: a thin wrapper
// around `commands.invoke` copies every message of the progress channels of
// `probe_media_batch` and `run_export`, and each reply, into `window`.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync } from "node:fs";
import path from "node:path";
import {
  byText,
  clickControl,
  createProject,
  exportFinished,
  ffmpeg,
  importFolder,
  inPage,
  makeHome,
  run,
  startSession,
  storeWait,
  waitForEditor,
  waitWhileProgressing,
} from "../lib/harness.mjs";

let home;
let media;
let longSong;
let shows;
let videos;
const photoNames = ["p0-red.jpg", "p1-green.png", "p2-blue.jpg"];
const expected = new Map();

before(async () => {
  home = makeHome("services");
  media = path.join(home.dirs.home, "Media", "trip");
  longSong = path.join(home.dirs.home, "Media", "long");
  shows = path.join(home.dirs.home, "Shows");
  videos = path.join(home.dirs.home, "Videos");
  for (const d of [media, longSong, shows, videos]) mkdirSync(d, { recursive: true });
  for (const [i, colour] of ["red", "green", "blue"].entries()) {
    const file = path.join(media, photoNames[i]);
    await ffmpeg("-f", "lavfi", "-i", `color=c=${colour}:s=320x180`, "-frames:v", "1", file);
    expected.set(file, { kind: "image", width: 320, height: 180 });
  }
  const song = path.join(media, "song.mp3");
  await ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=4", song);
  expected.set(song, { kind: "song", durationMs: 4000 });
  // Not .mp4: an .mp4 is also taken as a song, and then probed once per kind.
  const clip = path.join(media, "clip.mov");
  await ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "testsrc=size=320x180:rate=25",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=330",
    "-t",
    "2",
    "-pix_fmt",
    "yuv420p",
    "-c:v",
    "libx264",
    "-preset",
    "ultrafast",
    "-c:a",
    "aac",
    "-shortest",
    clip,
  );
  expected.set(clip, { kind: "video", width: 320, height: 180, durationMs: 2000, hasAudioStream: true });
  // Makes the timeline long enough that a cancel always finds the export running.
  await ffmpeg("-f", "lavfi", "-i", "sine=frequency=220:duration=60", "-b:a", "64k", path.join(longSong, "long.mp3"));
});
after(() => home?.remove());

/** Installs the watcher of the page's long command calls; see the top of the file. */
async function watchCommands(driver) {
  await inPage(
    driver,
    `const calls = [];
     window.__servicesCalls = calls;
     const commands = platform.commands;
     const invoke = commands.invoke.bind(commands);
     commands.invoke = (command, args) => {
       const channel = args && args.onProgress;
       if (!channel || (command !== "probe_media_batch" && command !== "run_export")) return invoke(command, args);
       const call = { command, args: JSON.parse(JSON.stringify({ ...args, onProgress: null })), messages: [], done: false };
       calls.push(call);
       const listener = channel.onmessage;
       channel.onmessage = (message) => {
         call.messages.push(JSON.parse(JSON.stringify(message)));
         listener(message);
       };
       return invoke(command, args).then(
         (reply) => { call.reply = reply; call.done = true; return reply; },
         (error) => { call.error = String(error && error.message || error); call.done = true; throw error; });
     };`,
  );
}

/** The watched calls of `command` so far. */
function calls(driver, command) {
  return inPage(driver, "return window.__servicesCalls.filter((c) => c.command === args[0]);", command);
}

/** Starts an export from the Export tab into `output`. */
async function startExport(d, output) {
  await storeWait(d, "store().exportExecutionState.status !== 'running'");
  await byText(d, "p", "1 job ready");
  home.answer({ save: output });
  await (await byText(d, "button:not([role=tab])", "Export")).click();
}

async function probeFile(file) {
  const { stdout } = await run("ffprobe", [
    "-v",
    "error",
    "-show_entries",
    "stream=codec_type,codec_name,width,height:format=duration",
    "-of",
    "json",
    file,
  ]);
  return JSON.parse(stdout);
}

describe("native services in the real app", () => {
  let app;
  let d;
  before(async () => {
    app = await startSession(home);
    d = app.driver;
    await waitForEditor(d);
    await watchCommands(d);
    await createProject(d, home, "Services", shows);
  });
  after(() => app?.stop());

  test("a folder import probes every file on the native side, with one progress message each", async () => {
    await importFolder(d, home, media, "audio");
    await importFolder(d, home, media, "visuals");

    const batches = await calls(d, "probe_media_batch");
    assert.ok(batches.length >= 1);
    const probed = [];
    for (const batch of batches) {
      const items = batch.args.items;
      assert.equal(batch.done, true);
      assert.equal(batch.error, undefined);
      assert.equal(batch.reply.length, items.length);
      assert.deepEqual(
        batch.messages.map((m) => [m.index, m.total, m.path]),
        items.map((item, i) => [i, items.length, item.path]),
      );
      for (const [i, message] of batch.messages.entries()) {
        assert.deepEqual(message.result, batch.reply[i], message.path);
        probed.push({ ...items[i], result: message.result });
      }
    }
    // Each file once over both imports: the second does not probe the song again.
    assert.deepEqual(probed.map((p) => p.path).sort(), [...expected.keys()].sort());

    for (const { path: file, kind, result } of probed) {
      const want = expected.get(file);
      assert.equal(kind, want.kind, file);
      assert.equal(result.status, "ok", `${file}: ${JSON.stringify(result.data)}`);
      const data = result.data;
      if (want.width) assert.deepEqual([data.width, data.height], [want.width, want.height], file);
      if (want.durationMs)
        assert.ok(Math.abs(data.durationMs - want.durationMs) < 150, `${file}: ${data.durationMs} ms`);
      if (want.hasAudioStream) assert.equal(data.hasAudioStream, true, file);
    }

    const library = await inPage(d, "return store().project.library.map((a) => [a.path, a.kind, a.status]);");
    assert.deepEqual(library.sort(), [...expected].map(([file, want]) => [file, want.kind, "ready"]).sort());
  });

  test("a muxed MP4 export plan runs through run_export and writes the timeline's length", async () => {
    await inPage(
      d,
      `store().updateExportSettings({ outputMode: "muxed", presetId: "custom", customWidth: 320, customHeight: 180, fps: 30 });`,
    );
    await (await byText(d, "[role=tab]", "Export")).click();
    const output = path.join(videos, "trip.mp4");
    await startExport(d, output);
    const { status, message } = await exportFinished(d);
    assert.equal(status, "success", message);

    const [runCall, ...more] = await calls(d, "run_export");
    assert.equal(more.length, 0);
    const { job } = runCall.args.request;
    assert.deepEqual([job.kind, job.width, job.height, job.fps, job.outputPath], ["muxed", 320, 180, 30, output]);
    assert.equal(runCall.reply.status, "ok", JSON.stringify(runCall.reply));
    assert.equal(runCall.reply.data.outputPath, output);
    assert.ok(runCall.messages.length >= 1, "no progress message");
    let last = 0;
    for (const m of runCall.messages) {
      assert.ok(m.percent >= last && m.percent <= 100, `${m.percent}% after ${last}%`);
      assert.equal(m.totalDurationMs, job.ir.totalDurationMs);
      last = m.percent;
    }

    const timelineMs = job.ir.totalDurationMs;
    assert.ok(timelineMs >= 4000, `timeline of ${timelineMs} ms`);
    const info = await probeFile(output);
    assert.deepEqual(info.streams.map((s) => [s.codec_type, s.codec_name]).sort(), [
      ["audio", "aac"],
      ["video", "h264"],
    ]);
    const picture = info.streams.find((s) => s.codec_type === "video");
    assert.deepEqual([picture.width, picture.height], [320, 180]);
    const fileMs = Number(info.format.duration) * 1000;
    assert.ok(Math.abs(fileMs - timelineMs) < 200, `${fileMs} ms against a timeline of ${timelineMs} ms`);
    assert.ok(
      Math.abs(runCall.reply.data.durationMs - timelineMs) < 200,
      `reported ${runCall.reply.data.durationMs} ms`,
    );
    assert.deepEqual(readdirSync(videos), ["trip.mp4"]);
  });

  test("a cancel during an export leaves neither the file nor its partial file", async () => {
    // A minute of timeline at full size: far longer than the cancel takes.
    await importFolder(d, home, longSong, "audio");
    await inPage(d, `store().updateExportSettings({ presetId: "1080p", fps: 30 });`);
    const folder = path.join(videos, "cancelled");
    mkdirSync(folder);
    const output = path.join(folder, "long.mp4");
    const before = (await calls(d, "run_export")).length;
    await startExport(d, output);

    // Cancel once the encoder reports, so the run is surely under way.
    const running = await waitWhileProgressing(
      "the export's first progress message",
      async () => {
        const call = (await calls(d, "run_export"))[before];
        return call && (call.messages.length > 0 || call.done) && call;
      },
      () => calls(d, "run_export"),
    );
    assert.equal(running.done, false, `the export ended before the cancel: ${JSON.stringify(running.reply)}`);
    assert.equal(running.args.request.job.outputPath, output);
    await clickControl(d, await byText(d, "button", "Cancel"));

    const { status, message } = await exportFinished(d);
    assert.equal(status, "cancelled", message);
    await byText(d, "[role=status]", "Export cancelled.");
    const ended = (await calls(d, "run_export"))[before];
    assert.deepEqual(ended.reply, { status: "error", data: { code: "cancelled", message: "Export cancelled." } });
    assert.equal(existsSync(output), false);
    assert.equal(existsSync(`${output}.partial`), false);
    assert.deepEqual(readdirSync(folder), []);
  });
});
