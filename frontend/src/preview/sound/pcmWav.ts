// Windows of preview sound arrive as 16-bit PCM WAV files at the audio
// context's rate. Reading their samples here costs one pass over the bytes,
// where the web view's own decoder starts a media pipeline for each window
// and keeps what it allocated for it: over a long session that grew the web
// process by far more than the windows held.

/** The samples of a 16-bit PCM WAV file, interleaved, viewed in place. */
export interface PcmWav {
  readonly channels: number;
  readonly sampleRate: number;
  /** Samples per channel. */
  readonly frames: number;
  readonly samples: Int16Array;
}

const FORMAT_PCM = 1;
const FORMAT_EXTENSIBLE = 0xfffe;

const tag = (view: DataView, at: number): string =>
  String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));

/** Where a 16-bit PCM WAV file keeps its samples: its format, and its data chunk as its header states it. */
export interface WavLayout {
  readonly channels: number;
  readonly sampleRate: number;
  readonly dataStart: number;
  readonly dataBytes: number;
}

/**
 * The layout of a 16-bit PCM WAV file from its first bytes: "more" when
 * they end before the data chunk's header; undefined for anything else
 * (another format or sample size, samples before the format, not a RIFF
 * file at all), which the web view's decoder takes.
 */
export function wavLayout(view: DataView): WavLayout | "more" | undefined {
  if (view.byteLength < 12) return "more";
  if (tag(view, 0) !== "RIFF" || tag(view, 8) !== "WAVE") return undefined;
  let format: { channels: number; sampleRate: number } | undefined;
  let at = 12;
  while (at + 8 <= view.byteLength) {
    const id = tag(view, at);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === "fmt ") {
      if (size < 16) return undefined;
      if (body + 16 > view.byteLength) return "more";
      const code = view.getUint16(body, true);
      const channels = view.getUint16(body + 2, true);
      const sampleRate = view.getUint32(body + 4, true);
      const bits = view.getUint16(body + 14, true);
      if ((code !== FORMAT_PCM && code !== FORMAT_EXTENSIBLE) || bits !== 16 || channels < 1 || sampleRate < 1) {
        return undefined;
      }
      format = { channels, sampleRate };
    } else if (id === "data") {
      return format ? { ...format, dataStart: body, dataBytes: size } : undefined;
    }
    // Chunks are padded to an even length.
    at = body + size + (size % 2);
  }
  return "more";
}

/**
 * Reads a 16-bit PCM WAV file whole; anything else answers undefined. A
 * data chunk that claims more than the file holds is read as far as the
 * file goes.
 */
export function readPcmWav(bytes: ArrayBuffer): PcmWav | undefined {
  const layout = wavLayout(new DataView(bytes));
  if (layout === undefined || layout === "more") return undefined;
  const { channels, sampleRate, dataStart } = layout;
  const available = Math.min(layout.dataBytes, bytes.byteLength - dataStart);
  const frames = Math.floor(available / (2 * channels));
  // An Int16Array needs an even offset; the chunks before are padded to one, but a copy costs little.
  const samples =
    dataStart % 2 === 0
      ? new Int16Array(bytes, dataStart, frames * channels)
      : new Int16Array(bytes.slice(dataStart, dataStart + frames * channels * 2));
  return { channels, sampleRate, frames, samples };
}

/** What `toAudioBuffer` needs of an audio context. */
export interface BufferMaker {
  createBuffer(channels: number, frames: number, sampleRate: number): AudioBuffer;
}

/**
 * Writes interleaved 16-bit samples into the channels of a buffer, each
 * scaled to ±1, every write going on where the one before ended, up to
 * `total` samples (all channels together).
 */
class SampleWriter {
  written = 0;
  private frame = 0;
  private channel = 0;
  private readonly outs: Float32Array[];

  constructor(
    buffer: AudioBuffer,
    private readonly total: number,
  ) {
    this.outs = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
  }

  /** The samples that fit; answers whether more are wanted. */
  write(samples: Int16Array): boolean {
    const count = Math.min(samples.length, this.total - this.written);
    const channels = this.outs.length;
    for (let i = 0; i < count; i += 1) {
      (this.outs[this.channel] as Float32Array)[this.frame] = (samples[i] as number) / 32768;
      this.channel += 1;
      if (this.channel === channels) {
        this.channel = 0;
        this.frame += 1;
      }
    }
    this.written += count;
    return this.written < this.total;
  }
}

/**
 * The samples as an audio buffer: one pass, each channel taken out of the
 * interleaved samples. The maker may hand back a used buffer of the shape
 * asked for: every sample of it is written.
 */
export function toAudioBuffer(wav: PcmWav, maker: BufferMaker): AudioBuffer {
  const buffer = maker.createBuffer(wav.channels, Math.max(1, wav.frames), wav.sampleRate);
  new SampleWriter(buffer, wav.frames * wav.channels).write(wav.samples);
  for (let c = 0; c < wav.channels; c += 1) buffer.getChannelData(c).fill(0, wav.frames);
  return buffer;
}

/** How far into a stream its WAV header is looked for before the stream is left to the decoder. */
const MOST_HEADER_BYTES = 1 << 20;

/** A stated data length that says nothing: a WAV written to a pipe states none, or the most there is. */
const statesLength = (dataBytes: number): boolean => dataBytes > 0 && dataBytes < 0xffff_fff0;

function joined(parts: Uint8Array[]): Uint8Array {
  if (parts.length === 1) return parts[0] as Uint8Array;
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

const wholeBytes = (bytes: Uint8Array): ArrayBuffer =>
  bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength
    ? (bytes.buffer as ArrayBuffer)
    : (bytes.slice().buffer as ArrayBuffer);

/** What a buffer that can give up its memory at once offers (ES2024's transfer). */
interface DetachableBuffer {
  transfer?: (length: number) => ArrayBuffer;
  readonly detached?: boolean;
}

/**
 * Gives a part's memory back now: its samples are in the sound's buffer,
 * and a part left to the collector is held until the web view's next full
 * collection, which for parts of this size comes only after hundreds of
 * megabytes of them.
 */
function release(part: Uint8Array): void {
  const buffer = part.buffer as ArrayBuffer & DetachableBuffer;
  if (typeof buffer.transfer === "function" && buffer.detached === false) buffer.transfer(0);
}

/**
 * The sound of a response body. A 16-bit PCM WAV file that states its
 * length is read as it arrives, straight into a buffer of that length, so
 * that no copy of the whole file is ever held; anything else is answered
 * as its bytes, whole, for `readPcmWav` or the web view's decoder. Samples
 * are taken in the machine's byte order, which is little-endian like WAV's
 * on every machine the app runs on.
 */
export async function readSoundStream(
  body: ReadableStream<Uint8Array>,
  maker: BufferMaker,
): Promise<AudioBuffer | ArrayBuffer> {
  const reader = body.getReader();
  const head: Uint8Array[] = [];
  let headBytes = 0;
  let layout: WavLayout | "more" | undefined = "more";
  let done = false;
  while (layout === "more" && !done && headBytes < MOST_HEADER_BYTES) {
    const next = await reader.read();
    done = next.done;
    if (next.value) {
      head.push(next.value);
      headBytes += next.value.length;
    }
    const bytes = joined(head);
    head.splice(0, head.length, bytes);
    layout = wavLayout(new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength));
  }
  if (layout === undefined || layout === "more" || !statesLength(layout.dataBytes)) {
    const rest = [...head];
    while (!done) {
      const next = await reader.read();
      done = next.done;
      if (next.value) rest.push(next.value);
    }
    return wholeBytes(joined(rest));
  }
  const { channels, sampleRate, dataStart } = layout;
  const frames = Math.floor(layout.dataBytes / (2 * channels));
  const total = frames * channels;
  const buffer = maker.createBuffer(channels, Math.max(1, frames), sampleRate);
  const writer = new SampleWriter(buffer, total);
  /** A byte of a sample that the previous part ended inside. */
  let carry: number | undefined;
  const take = (part: Uint8Array) => {
    let from = 0;
    if (carry !== undefined && part.length > 0) {
      if (!writer.write(Int16Array.of((part[0] as number) * 256 + carry))) return;
      carry = undefined;
      from = 1;
    }
    const pairs = Math.floor((part.length - from) / 2);
    const start = part.byteOffset + from;
    const aligned =
      start % 2 === 0
        ? new Int16Array(part.buffer, start, pairs)
        : new Int16Array(part.slice(from, from + 2 * pairs).buffer);
    if (writer.write(aligned) && part.length - from > 2 * pairs) carry = part[from + 2 * pairs];
  };
  const first = head[0] as Uint8Array;
  take(first.subarray(Math.min(dataStart, first.length)));
  release(first);
  let skip = Math.max(0, dataStart - first.length);
  while (!done) {
    const next = await reader.read();
    done = next.done;
    if (!next.value) continue;
    const part = skip > 0 ? next.value.subarray(Math.min(skip, next.value.length)) : next.value;
    skip = Math.max(0, skip - next.value.length);
    if (writer.written < total) take(part);
    release(next.value);
  }
  const got = Math.floor(writer.written / channels);
  if (got >= frames) return buffer;
  // The file held less than it claimed: a buffer of what it held.
  const short = maker.createBuffer(channels, Math.max(1, got), sampleRate);
  for (let c = 0; c < channels; c += 1) short.getChannelData(c).set(buffer.getChannelData(c).subarray(0, got));
  return short;
}
