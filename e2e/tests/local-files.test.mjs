import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, symlinkSync } from "node:fs";
import path from "node:path";
import { ffmpeg, inPage, startApp } from "../lib/harness.mjs";

let app;
let files;

before(async () => {
  app = await startApp({ prefix: "files" });
  const { temp, home, outside } = app.dirs;
  // A still and a short H.264 clip, made here.
  const still = path.join(outside, "still.png");
  const clip = path.join(outside, "clip.mp4");
  await ffmpeg("-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1", still);
  await ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "testsrc=size=160x90:rate=10",
    "-t",
    "1",
    "-pix_fmt",
    "yuv420p",
    "-c:v",
    "libx264",
    "-movflags",
    "+faststart",
    clip,
  );
  mkdirSync(path.join(home, "Pictures with spaces"), { recursive: true });
  files = {
    tempStill: path.join(temp, "preview-frame.png"),
    homeStill: path.join(home, "Pictures with spaces", "ünïcode #1.png"),
    tempClip: path.join(temp, "clip.mp4"),
    outsideStill: still,
    outsideClip: clip,
    linkOut: path.join(temp, "link-to-outside.png"),
  };
  copyFileSync(still, files.tempStill);
  copyFileSync(still, files.homeStill);
  copyFileSync(clip, files.tempClip);
  symlinkSync(still, files.linkOut);
});
after(async () => app?.stop());

const loadImage = `
  return await new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve('loaded ' + img.naturalWidth);
    img.onerror = () => resolve('failed');
    img.src = args[0].startsWith('http') ? args[0] : platform.localFileUrl(args[0]);
  });`;

const loadVideo = `
  return await new Promise((resolve) => {
    const video = document.createElement('video');
    video.muted = true;
    video.preload = 'auto';
    video.addEventListener('loadeddata', () => resolve('loaded ' + video.videoWidth), { once: true });
    video.addEventListener('error', () => resolve('failed'), { once: true });
    video.src = platform.localFileUrl(args[0]);
    document.body.appendChild(video);
  });`;

test("a picture inside the asset scope loads in an <img>", async () => {
  assert.equal(await inPage(app.driver, loadImage, files.tempStill), "loaded 16");
  assert.equal(await inPage(app.driver, loadImage, files.homeStill), "loaded 16");
});

test("a clip inside the asset scope plays in a <video>", async () => {
  assert.equal(await inPage(app.driver, loadVideo, files.tempClip), "loaded 160");
});

test("files outside the asset scope do not load, also not through a link", async () => {
  assert.equal(await inPage(app.driver, loadImage, files.outsideStill), "failed");
  assert.equal(await inPage(app.driver, loadImage, files.linkOut), "failed");
  assert.equal(await inPage(app.driver, loadVideo, files.outsideClip), "failed");
  const dotted = `${app.dirs.temp}/../outside/still.png`;
  assert.equal(await inPage(app.driver, loadImage, dotted), "failed");
});

test("a URL without the run's token does not load", async () => {
  const good = await inPage(app.driver, "return platform.localFileUrl(args[0]);", files.tempStill);
  const url = new URL(good);
  const [, token, ...rest] = url.pathname.split("/");
  const wrongToken = `${url.origin}/${"0".repeat(token.length)}/${rest.join("/")}`;
  const noToken = `${url.origin}/${rest.join("/")}`;
  assert.equal(await inPage(app.driver, loadImage, wrongToken), "failed");
  assert.equal(await inPage(app.driver, loadImage, noToken), "failed");
  assert.equal((await fetch(noToken)).status, 404);
});

test("the local-file origin answers ranges with 206, its type, and CORS for the app", async () => {
  const url = await inPage(app.driver, "return platform.localFileUrl(args[0]);", files.tempClip);
  const whole = await fetch(url);
  assert.equal(whole.status, 200);
  assert.equal(whole.headers.get("content-type"), "video/mp4");
  assert.equal(whole.headers.get("access-control-allow-origin"), "tessavolta://localhost");
  const size = (await whole.arrayBuffer()).byteLength;
  const part = await fetch(url, { headers: { Range: "bytes=10-19" } });
  assert.equal(part.status, 206);
  assert.equal(part.headers.get("content-range"), `bytes 10-19/${size}`);
  assert.equal((await part.arrayBuffer()).byteLength, 10);
  // The page itself can read it across origins.
  const fromPage = await inPage(
    app.driver,
    "const r = await fetch(args[0]); return [r.status, (await r.arrayBuffer()).byteLength];",
    url,
  );
  assert.deepEqual(fromPage, [200, size]);
});
