// @vitest-environment node
import { describe, expect, it } from "vitest";
import { readPcmWav, readSoundStream, toAudioBuffer } from "./pcmWav";
import { bufferMaker as maker, data, fmt, other, wavFile } from "../testing/wavFiles";

describe("reading 16-bit PCM WAV files", () => {
  it.each([
    {
      name: "the format and the samples only",
      chunks: [fmt(2, 48000), data([1, -1, 2, -2])],
      read: { channels: 2, sampleRate: 48000, frames: 2, samples: [1, -1, 2, -2] },
    },
    {
      name: "a list chunk of odd length before the samples",
      chunks: [fmt(2, 44100), other("LIST", 5), data([3, -3, 4, -4])],
      read: { channels: 2, sampleRate: 44100, frames: 2, samples: [3, -3, 4, -4] },
    },
    {
      name: "a data chunk claiming more than the file holds, up to its last whole frame",
      chunks: [fmt(2, 48000), data([1, -1, 2], 4000)],
      read: { channels: 2, sampleRate: 48000, frames: 1, samples: [1, -1] },
    },
    {
      name: "the extensible format tag",
      chunks: [fmt(1, 22050, 16, 0xfffe), data([5, 6, 7])],
      read: { channels: 1, sampleRate: 22050, frames: 3, samples: [5, 6, 7] },
    },
  ])("$name", ({ chunks, read }) => {
    const wav = readPcmWav(wavFile(chunks));
    expect(wav && { ...wav, samples: [...wav.samples] }).toEqual(read);
  });

  it.each([
    { name: "not a RIFF file", file: wavFile([fmt(2, 48000), data([1, 2])], "RIFX") },
    { name: "24-bit samples", file: wavFile([fmt(2, 48000, 24), data([1, 2, 3])]) },
    { name: "floating-point samples", file: wavFile([fmt(2, 48000, 16, 3), data([1, 2])]) },
    { name: "samples before the format", file: wavFile([data([1, 2]), fmt(2, 48000)]) },
    { name: "no samples at all", file: wavFile([fmt(2, 48000)]) },
    { name: "a few bytes", file: new Uint8Array([82, 73, 70, 70]).buffer },
  ])("leaves $name to the web view's decoder", ({ file }) => {
    expect(readPcmWav(file)).toBeUndefined();
  });

  it("makes a buffer of the channels, each sample scaled to ±1", () => {
    const wav = readPcmWav(wavFile([fmt(2, 48000), data([-32768, 16384, 0, -16384, 32767, 8192])]));
    if (!wav) throw new Error("not read");
    const buffer = toAudioBuffer(wav, maker);
    expect(buffer.sampleRate).toBe(48000);
    expect([...buffer.getChannelData(0)]).toEqual([-1, 0, 32767 / 32768]);
    expect([...buffer.getChannelData(1)]).toEqual([0.5, -0.5, 0.25]);
  });
});

/** A stream of the bytes in parts of the given sizes, the last part taking the rest. */
function streamOf(
  bytes: ArrayBuffer,
  sizes: number[],
  wrap: (part: Uint8Array) => Uint8Array = (part) => part,
): ReadableStream<Uint8Array> {
  const all = new Uint8Array(bytes);
  const parts: Uint8Array[] = [];
  let at = 0;
  for (const size of sizes) {
    parts.push(all.subarray(at, at + size));
    at += size;
  }
  parts.push(all.subarray(at));
  return new ReadableStream({
    start(controller) {
      // Each part in a buffer of its own at an odd offset, as a network read may hand it over.
      for (const p of parts) {
        const own = new Uint8Array(p.length + 1);
        own.set(p, 1);
        controller.enqueue(wrap(own.subarray(1)));
      }
      controller.close();
    },
  });
}

const channelsOf = (buffer: AudioBuffer) =>
  Array.from({ length: buffer.numberOfChannels }, (_, c) => [...buffer.getChannelData(c)]);

describe("reading a WAV file as it arrives", () => {
  const samples = [-32768, 16384, 0, -16384, 32767, 8192, 1, -1];
  const file = wavFile([fmt(2, 48000), other("LIST", 3), data(samples)]);
  const whole = toAudioBuffer(readPcmWav(file) as NonNullable<ReturnType<typeof readPcmWav>>, maker);

  it.each([
    { name: "in one part", sizes: [] },
    { name: "a byte at a time", sizes: new Array(80).fill(1) },
    { name: "cut inside the header and inside samples", sizes: [7, 30, 5, 3, 1] },
    { name: "cut where the samples begin", sizes: [56] },
  ])("gives the buffer of the whole file, $name", async ({ sizes }) => {
    const read = await readSoundStream(streamOf(file, sizes), maker);
    expect(read).not.toBeInstanceOf(ArrayBuffer);
    expect(channelsOf(read as AudioBuffer)).toEqual(channelsOf(whole));
  });

  it("gives each part's memory back once its samples are in the buffer", async () => {
    const given: ArrayBuffer[] = [];
    // A part's buffer that can be given up as the web view's can: its bytes are gone after.
    const releasable = (part: Uint8Array) => {
      const buffer = part.buffer as ArrayBuffer & { detached?: boolean; transfer?: (n: number) => ArrayBuffer };
      Object.defineProperty(buffer, "detached", { value: false, configurable: true });
      buffer.transfer = () => {
        new Uint8Array(buffer).fill(0x7f);
        Object.defineProperty(buffer, "detached", { value: true });
        given.push(buffer);
        return new ArrayBuffer(0);
      };
      return part;
    };
    // The header whole in the first part, then the samples cut inside a sample.
    const read = await readSoundStream(streamOf(file, [56, 3, 5, 2], releasable), maker);
    expect(channelsOf(read as AudioBuffer)).toEqual(channelsOf(whole));
    expect(new Set(given).size).toBe(5);
  });

  it("stops at what a data chunk claimed more than the file held", async () => {
    const read = await readSoundStream(streamOf(wavFile([fmt(2, 48000), data([1, -1, 2], 400)]), [13]), maker);
    expect(channelsOf(read as AudioBuffer)).toEqual([[1 / 32768], [-1 / 32768]]);
  });

  it.each([
    { name: "not a WAV file", file: new TextEncoder().encode("ID3 an mp3 file").buffer as ArrayBuffer },
    { name: "a WAV file of 24-bit samples", file: wavFile([fmt(2, 48000, 24), data([1, 2, 3])]) },
    { name: "a WAV file that states no length", file: wavFile([fmt(2, 48000), data([1, 2], 0xffffffff)]) },
  ])("hands $name back whole", async ({ file: bytes }) => {
    const read = await readSoundStream(streamOf(bytes, [5, 9]), maker);
    expect(new Uint8Array(read as ArrayBuffer)).toEqual(new Uint8Array(bytes));
  });
});
