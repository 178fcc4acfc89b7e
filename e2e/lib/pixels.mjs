// Reads pictures back as small RGB grids with ffmpeg, so that tests can say
// where colours and black bars are without an image library.

import { execFile } from "node:child_process";
import { unlinkSync, writeFileSync } from "node:fs";
import { promisify } from "node:util";

const execFileP = promisify(execFile);

/** The picture (a PNG file, or a video's frame at `atSec`) scaled to w×h, as rows of [r, g, b]. */
export async function rgbGrid(file, w, h, atSec = null) {
  const seek = atSec === null ? [] : ["-ss", String(atSec)];
  const { stdout } = await execFileP(
    "ffmpeg",
    [
      "-v",
      "error",
      ...seek,
      "-i",
      file,
      "-frames:v",
      "1",
      "-vf",
      `scale=${w}:${h}:flags=area`,
      "-f",
      "rawvideo",
      "-pix_fmt",
      "rgb24",
      "pipe:1",
    ],
    { encoding: "buffer", maxBuffer: 1 << 24 },
  );
  const rows = [];
  for (let y = 0; y < h; y += 1) {
    const row = [];
    for (let x = 0; x < w; x += 1) {
      const i = (y * w + x) * 3;
      row.push([stdout[i], stdout[i + 1], stdout[i + 2]]);
    }
    rows.push(row);
  }
  return rows;
}

/** "black", "red", "green", "blue" or "other" for one pixel. */
export function colourName([r, g, b]) {
  if (r < 40 && g < 40 && b < 40) return "black";
  if (r > 150 && g < 90 && b < 90) return "red";
  if (g > 100 && r < 90 && b < 90) return "green";
  if (b > 150 && r < 90 && g < 90) return "blue";
  return "other";
}

export function savePng(file, base64) {
  writeFileSync(file, base64, "base64");
}

/**
 * Saves what the window shows of an element as a PNG. Cut from a screenshot
 * of the whole page: the driver's own element screenshots land too low by
 * the height of the window's menu bar.
 */
export async function saveElementShot(driver, element, file) {
  const whole = `${file}.page.png`;
  writeFileSync(whole, await driver.takeScreenshot(), "base64");
  const { x, y, width, height } = await element.getRect();
  const crop = [width, height, x, y].map((v) => Math.round(v)).join(":");
  await execFileP("ffmpeg", ["-v", "error", "-y", "-i", whole, "-vf", `crop=${crop}`, file]);
  unlinkSync(whole);
}

/** A picture file's pixels at its own size: {rgb, width, height}. */
export async function pictureRgb(file) {
  const { stdout: size } = await execFileP("ffprobe", [
    "-v",
    "error",
    "-select_streams",
    "v:0",
    "-show_entries",
    "stream=width,height",
    "-of",
    "csv=p=0",
    file,
  ]);
  const [width, height] = size.trim().split(",").map(Number);
  const { stdout } = await execFileP(
    "ffmpeg",
    ["-v", "error", "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"],
    { encoding: "buffer", maxBuffer: 1 << 26 },
  );
  return { rgb: stdout, width, height };
}
