// A 2D context stand-in that records what a paint call drew, in canvas
// coordinates, so that geometry can be checked without a real canvas.
type Matrix = [number, number, number, number, number, number];

export interface Point {
  x: number;
  y: number;
}

export interface RecordedDraw {
  source: unknown;
  /** Source rectangle in the frame source's own pixels. */
  sx: number;
  sy: number;
  sw: number;
  sh: number;
  /** Maps a point of the source's own pixel grid to the canvas. */
  toCanvas(p: Point): Point;
  /** The inverse of `toCanvas`. */
  toSource(p: Point): Point;
  clips: Array<{ x: number; y: number; width: number; height: number }>;
  alpha: number;
  composite: string;
}

export interface RecordingContext {
  context: CanvasRenderingContext2D;
  draws: RecordedDraw[];
  fills: Array<{ style: string; x: number; y: number; width: number; height: number }>;
  texts: Array<{ text: string; x: number; y: number; font: string; style: string }>;
}

function apply(m: Matrix, p: Point): Point {
  return { x: m[0] * p.x + m[2] * p.y + m[4], y: m[1] * p.x + m[3] * p.y + m[5] };
}

function invert(m: Matrix): Matrix {
  const [a, b, c, d, e, f] = m;
  const det = a * d - b * c;
  return [d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det];
}

interface State {
  m: Matrix;
  clips: RecordedDraw["clips"];
  alpha: number;
  composite: string;
  fillStyle: string;
  font: string;
}

export function recordingContext(): RecordingContext {
  const draws: RecordedDraw[] = [];
  const fills: RecordingContext["fills"] = [];
  const texts: RecordingContext["texts"] = [];
  let s: State = { m: [1, 0, 0, 1, 0, 0], clips: [], alpha: 1, composite: "source-over", fillStyle: "#000", font: "" };
  const stack: State[] = [];
  let path: RecordedDraw["clips"] = [];
  const ctx = {
    save() {
      stack.push({ ...s, m: [...s.m] as Matrix, clips: [...s.clips] });
    },
    restore() {
      const top = stack.pop();
      if (top) s = top;
    },
    translate(x: number, y: number) {
      const [a, b, c, d, e, f] = s.m;
      s.m = [a, b, c, d, e + a * x + c * y, f + b * x + d * y];
    },
    rotate(t: number) {
      const [a, b, c, d, e, f] = s.m;
      const cos = Math.cos(t);
      const sin = Math.sin(t);
      s.m = [a * cos + c * sin, b * cos + d * sin, -a * sin + c * cos, -b * sin + d * cos, e, f];
    },
    beginPath() {
      path = [];
    },
    rect(x: number, y: number, width: number, height: number) {
      const p = apply(s.m, { x, y });
      path.push({ x: p.x, y: p.y, width, height });
    },
    clip() {
      s.clips = [...s.clips, ...path];
    },
    fillRect(x: number, y: number, width: number, height: number) {
      fills.push({ style: s.fillStyle, x, y, width, height });
    },
    fillText(text: string, x: number, y: number) {
      texts.push({ text, x, y, font: s.font, style: s.fillStyle });
    },
    drawImage(
      source: unknown,
      sx: number,
      sy: number,
      sw: number,
      sh: number,
      dx: number,
      dy: number,
      dw: number,
      dh: number,
    ) {
      const local: Matrix = [dw / sw, 0, 0, dh / sh, dx - (sx * dw) / sw, dy - (sy * dh) / sh];
      const [a, b, c, d, e, f] = s.m;
      const full: Matrix = [
        a * local[0] + c * local[1],
        b * local[0] + d * local[1],
        a * local[2] + c * local[3],
        b * local[2] + d * local[3],
        a * local[4] + c * local[5] + e,
        b * local[4] + d * local[5] + f,
      ];
      const back = invert(full);
      draws.push({
        source,
        sx,
        sy,
        sw,
        sh,
        toCanvas: (p) => apply(full, p),
        toSource: (p) => apply(back, p),
        clips: [...s.clips],
        alpha: s.alpha,
        composite: s.composite,
      });
    },
  };
  Object.defineProperties(ctx, {
    fillStyle: { get: () => s.fillStyle, set: (v: string) => (s.fillStyle = v) },
    font: { get: () => s.font, set: (v: string) => (s.font = v) },
    globalAlpha: { get: () => s.alpha, set: (v: number) => (s.alpha = v) },
    globalCompositeOperation: { get: () => s.composite, set: (v: string) => (s.composite = v) },
    textAlign: { value: "start", writable: true },
    textBaseline: { value: "alphabetic", writable: true },
  });
  return { context: ctx as unknown as CanvasRenderingContext2D, draws, fills, texts };
}
