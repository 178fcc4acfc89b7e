// WAV files made chunk by chunk, and a stand-in for what makes audio buffers.
import type { BufferMaker } from "../sound/pcmWav";

export interface Chunk {
  id: string;
  bytes: Uint8Array;
  /** The size the chunk's header claims, when it lies. */
  claims?: number;
}

export const fmt = (channels: number, rate: number, bits = 16, code = 1): Chunk => {
  const v = new DataView(new ArrayBuffer(16));
  v.setUint16(0, code, true);
  v.setUint16(2, channels, true);
  v.setUint32(4, rate, true);
  v.setUint32(8, (rate * channels * bits) / 8, true);
  v.setUint16(12, (channels * bits) / 8, true);
  v.setUint16(14, bits, true);
  return { id: "fmt ", bytes: new Uint8Array(v.buffer) };
};
export const data = (samples: number[], claims?: number): Chunk => ({
  id: "data",
  bytes: new Uint8Array(Int16Array.from(samples).buffer),
  ...(claims !== undefined ? { claims } : {}),
});
export const other = (id: string, length: number): Chunk => ({ id, bytes: new Uint8Array(length).fill(7) });

export function wavFile(chunks: Chunk[], riff = "RIFF"): ArrayBuffer {
  const parts: number[] = [];
  const text = (t: string) => parts.push(...[...t].map((c) => c.charCodeAt(0)));
  const u32 = (n: number) => parts.push(n & 255, (n >>> 8) & 255, (n >>> 16) & 255, n >>> 24);
  text(riff);
  u32(0);
  text("WAVE");
  for (const c of chunks) {
    text(c.id);
    u32(c.claims ?? c.bytes.length);
    parts.push(...c.bytes);
    if (c.bytes.length % 2 === 1 && c.claims === undefined) parts.push(0);
  }
  return Uint8Array.from(parts).buffer;
}

/** Buffers as plain channel arrays. */
export const bufferMaker: BufferMaker = {
  createBuffer(channels, frames, sampleRate) {
    const data = Array.from({ length: channels }, () => new Float32Array(frames));
    return {
      numberOfChannels: channels,
      length: frames,
      sampleRate,
      duration: frames / sampleRate,
      getChannelData: (c: number) => data[c] as Float32Array,
    } as unknown as AudioBuffer;
  },
};
