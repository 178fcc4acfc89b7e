// In a process started for automation, the benchmark reads the animation
// loop's frame times and the audio skew from here. Nothing is kept otherwise.
import type { SkewSample } from "../sound/audioEngine";

export interface PreviewMeasurements {
  frameTimesMs: number[];
  skewMs: number[];
  /** When each skew sample was taken (wall-clock ms): the first one after a play is when its sound had started. */
  skewAtMs: number[];
  reset(): void;
}

interface AutomationWindow {
  __tessavoltaTest?: { previewMeasurements?: PreviewMeasurements };
}

export function previewMeasurements(): { frame: (ms: number) => void; skew: (s: SkewSample) => void } | undefined {
  const hook = typeof window === "undefined" ? undefined : (window as unknown as AutomationWindow).__tessavoltaTest;
  if (!hook) return undefined;
  const m: PreviewMeasurements = (hook.previewMeasurements ??= {
    frameTimesMs: [],
    skewMs: [],
    skewAtMs: [],
    reset() {
      this.frameTimesMs.length = 0;
      this.skewMs.length = 0;
      this.skewAtMs.length = 0;
    },
  });
  return {
    frame: (ms) => m.frameTimesMs.push(ms),
    skew: (s) => {
      if (s.skipSkewCheck) return;
      m.skewMs.push(s.skewMs);
      m.skewAtMs.push(s.timestamp);
    },
  };
}
