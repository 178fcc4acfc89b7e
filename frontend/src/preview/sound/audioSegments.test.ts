// @vitest-environment node
import { describe, expect, it } from "vitest";
import { buildComposition } from "../../composition";
import { songAsset, videoAsset } from "../../test/fixtures";
import { audioSignature, previewAudioSegments } from "./audioSegments";

describe("segments from the composition", () => {
  it("keeps only segments whose asset fits their source, and signs them", () => {
    const library = [songAsset("song", 10000), videoAsset("v", 4000, { sound: true })];
    const timeline = {
      imageClips: [{ id: "c1", assetId: "v", durationMs: 4000 }],
      songClips: [
        { id: "s1", assetId: "song", durationMs: 10000, audioParams: { fadeInMs: 100, fadeOutMs: 200, gain: 0.8 } },
        { id: "s2", assetId: "missing", durationMs: 1000 },
      ],
    };
    const composition = buildComposition(timeline as never, { width: 1920, height: 1080, fps: 30 }, library);
    const segments = previewAudioSegments(composition.audioSegments, library);
    expect(segments.map((s) => [s.segmentKey, s.source, s.path, s.gain, s.fileDurationMs])).toEqual([
      ["s1:0", "song", "/media/song.mp3", 0.8, 10000],
      ["c1:0", "video", "/media/v.mp4", 1, 4000],
    ]);
    expect(audioSignature(segments)).toBe(
      "s1:0:song:/media/song.mp3:0:10000:0:100:200:0.8:song:10000|c1:0:v:/media/v.mp4:0:4000:0:0:0:1:video:4000",
    );
  });
});
