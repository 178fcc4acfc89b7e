// A photo stored as a camera held sideways stores it: its rows turned, with
// an EXIF Orientation tag that tells a viewer how to set it upright. Upright
// it shows a white circle and a red "up" marker above it, on the left, so a
// frame read back says whether the picture stands upright, unmirrored and
// unsquashed. The tag is written here byte by byte: ffmpeg writes none.

import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { run } from "./harness.mjs";

/** The upright picture: portrait, as a phone's photo held upright. */
export const UPRIGHT = Object.freeze({ width: 900, height: 1200 });
const CIRCLE = { x: 450, y: 700, r: 270 };
const MARKER = { x0: 90, x1: 330, y0: 60, y1: 300 };

// The filter that stores upright rows as a camera with `orientation` does:
// the inverse of what the tag asks of a viewer.
const STORED_ROWS = {
  1: "null",
  2: "hflip",
  3: "hflip,vflip",
  4: "vflip",
  5: "transpose=0",
  6: "transpose=2",
  7: "transpose=3",
  8: "transpose=1",
};

/** The APP1 segment of an EXIF block whose only entry is the Orientation tag (big-endian). */
export function exifOrientationSegment(orientation) {
  const tiff = Buffer.alloc(26);
  tiff.write("MM", 0, "latin1");
  tiff.writeUInt16BE(42, 2);
  tiff.writeUInt32BE(8, 4); // the first directory follows the header
  tiff.writeUInt16BE(1, 8); // one entry
  tiff.writeUInt16BE(0x0112, 10); // Orientation
  tiff.writeUInt16BE(3, 12); // SHORT
  tiff.writeUInt32BE(1, 14); // one value
  tiff.writeUInt16BE(orientation, 18);
  tiff.writeUInt32BE(0, 22); // no further directory
  const body = Buffer.concat([Buffer.from("Exif\0\0", "latin1"), tiff]);
  const head = Buffer.from([0xff, 0xe1, 0, 0]);
  head.writeUInt16BE(body.length + 2, 2);
  return Buffer.concat([head, body]);
}

/** The JPEG's bytes with `segment` put right after its start-of-image marker. */
export function withJpegSegment(jpeg, segment) {
  if (jpeg[0] !== 0xff || jpeg[1] !== 0xd8) throw new Error("not a JPEG");
  return Buffer.concat([jpeg.subarray(0, 2), segment, jpeg.subarray(2)]);
}

/** Writes the picture stored for `orientation` (1..8), tagged so. */
export async function writeOrientedPhoto(file, orientation) {
  const inCircle = `lt(hypot(X-${CIRCLE.x},Y-${CIRCLE.y}),${CIRCLE.r})`;
  const inMarker = `between(X,${MARKER.x0},${MARKER.x1})*between(Y,${MARKER.y0},${MARKER.y1})`;
  const drawing =
    `color=c=black:s=${UPRIGHT.width}x${UPRIGHT.height},format=rgb24,` +
    `geq=r='255*(${inCircle}+${inMarker})':g='255*${inCircle}':b='255*${inCircle}',` +
    STORED_ROWS[orientation];
  const plain = `${file}.plain.jpg`;
  await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", drawing, "-frames:v", "1", "-q:v", "2", plain]);
  try {
    writeFileSync(file, withJpegSegment(readFileSync(plain), exifOrientationSegment(orientation)));
  } finally {
    rmSync(plain, { force: true });
  }
}

/**
 * What a frame (RGB bytes, w×h) shows of that picture. The circle is
 * measured by the spread of its white, weighted by brightness, so that its
 * aspect (width / height) holds to a fraction of a pixel at any size; the
 * marker by the centre of its red. Positions are fractions of the frame.
 */
export function uprightMarks(rgb, w, h) {
  let white = 0;
  let wx = 0;
  let wy = 0;
  let wxx = 0;
  let wyy = 0;
  let red = 0;
  let rx = 0;
  let ry = 0;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 3;
      const [r, g, b] = [rgb[i], rgb[i + 1], rgb[i + 2]];
      const bright = Math.min(r, g, b);
      // Grey only: the marker's coloured fringe (a JPEG's coarse colour) is no part of the circle.
      if (bright > 24 && Math.max(r, g, b) - bright < 48) {
        white += bright;
        wx += bright * x;
        wy += bright * y;
        wxx += bright * x * x;
        wyy += bright * y * y;
      }
      const redness = r - Math.max(g, b);
      if (redness > 96) {
        red += redness;
        rx += redness * x;
        ry += redness * y;
      }
    }
  }
  if (white === 0) return { circleAspect: 0, circleX: -1, circleY: -1, circleHeight: 0, markerX: -1, markerY: -1 };
  const cx = wx / white;
  const cy = wy / white;
  const sx = Math.sqrt(wxx / white - cx * cx);
  const sy = Math.sqrt(wyy / white - cy * cy);
  return {
    circleAspect: sx / sy,
    circleX: cx / w,
    circleY: cy / h,
    // A disc's spread is a quarter of its diameter.
    circleHeight: (4 * sy) / h,
    markerX: red > 0 ? rx / red / w : -1,
    markerY: red > 0 ? ry / red / h : -1,
  };
}

/** Why `marks` do not show the picture upright, unsquashed and unmirrored; null when they do. */
export function uprightFault(marks, tolerance = 0.02) {
  if (Math.abs(marks.circleAspect - 1) > tolerance) return `the circle's aspect is ${marks.circleAspect.toFixed(3)}`;
  if (marks.markerY < 0) return "no marker shows";
  const top = marks.circleY - marks.circleHeight / 2;
  if (!(marks.markerY < top)) return `the marker (y ${marks.markerY.toFixed(3)}) is not above the circle`;
  if (!(marks.markerX < marks.circleX)) return `the marker (x ${marks.markerX.toFixed(3)}) is not on the left`;
  return null;
}
