// Whether a frame source hands over a picture to draw. A video element that
// has just ended a seek reports its data as current, yet the web view may
// still draw nothing from it for a frame or two: a picture painted then
// comes out black, and a paused player would keep it.
import type { FrameSource } from "./framePainter";

let probe: CanvasRenderingContext2D | null | undefined;

function probeContext(): CanvasRenderingContext2D | null {
  if (probe === undefined) {
    const canvas = document.createElement("canvas");
    canvas.width = 1;
    canvas.height = 1;
    probe = canvas.getContext("2d", { willReadFrequently: true });
  }
  return probe;
}

/** True unless `source` is a video element that draws nothing yet. */
export function frameDrawable(source: FrameSource): boolean {
  if (typeof HTMLVideoElement === "undefined" || !(source instanceof HTMLVideoElement)) return true;
  const context = probeContext();
  if (!context) return true;
  try {
    context.clearRect(0, 0, 1, 1);
    context.drawImage(source, 0, 0, 1, 1);
    return context.getImageData(0, 0, 1, 1).data[3] !== 0;
  } catch {
    // A picture that cannot be read back is still drawn: nothing to wait for.
    return true;
  }
}
