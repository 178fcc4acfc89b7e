// An audio context stand-in that records every node, schedule and start.
import type { AudioContextLike, AudioParamLike, BufferSourceLike, GainNodeLike } from "../sound/audioEngine";

export type ParamEvent = ["set", number, number] | ["ramp", number, number] | ["cancel", number];

export class RecordingParam implements AudioParamLike {
  value = 1;
  events: ParamEvent[] = [];
  setValueAtTime(value: number, time: number) {
    this.events.push(["set", value, time]);
  }
  linearRampToValueAtTime(value: number, time: number) {
    this.events.push(["ramp", value, time]);
  }
  cancelScheduledValues(time: number) {
    this.events = [];
    this.events.push(["cancel", time]);
  }
}

export interface RecordedStart {
  buffer: AudioBuffer | null;
  gain: RecordingParam;
  when: number;
  offset: number;
  duration: number;
  stopped: boolean;
  disconnected: boolean;
}

export class FakeAudioContext implements AudioContextLike {
  currentTime = 0;
  sampleRate = 48_000;
  destination = { name: "destination" };
  gains: Array<GainNodeLike & { gain: RecordingParam; disconnected: boolean }> = [];
  starts: RecordedStart[] = [];
  decodes: string[] = [];
  closed = false;
  resumes = 0;
  /** Bytes whose text is listed here fail to decode. */
  undecodable = new Set<string>();
  /** Buffer length in seconds by decoded text. */
  durations = new Map<string, number>();
  /** The length of every other buffer. */
  defaultDuration = 600;

  createGain() {
    const node = {
      gain: new RecordingParam(),
      disconnected: false,
      connect: () => undefined,
      disconnect: () => {
        node.disconnected = true;
      },
    };
    this.gains.push(node);
    return node;
  }
  createBufferSource(): BufferSourceLike {
    const starts = this.starts;
    const source = {
      buffer: null as AudioBuffer | null,
      target: undefined as GainNodeLike | undefined,
      connect(target: unknown) {
        source.target = target as GainNodeLike;
      },
      start(when: number, offset: number, duration: number) {
        starts.push({
          buffer: source.buffer,
          gain: (source.target as GainNodeLike & { gain: RecordingParam }).gain,
          when,
          offset,
          duration,
          stopped: false,
          disconnected: false,
        });
        record = starts[starts.length - 1];
      },
      stop() {
        if (record) record.stopped = true;
      },
      disconnect() {
        if (record) record.disconnected = true;
      },
    };
    let record: RecordedStart | undefined;
    return source;
  }
  async decodeAudioData(data: ArrayBuffer): Promise<AudioBuffer> {
    const text = new TextDecoder().decode(data);
    this.decodes.push(text);
    if (this.undecodable.has(text)) throw new Error(`cannot decode ${text}`);
    const duration = this.durations.get(text) ?? this.defaultDuration;
    const sound = { duration, length: Math.round(duration * this.sampleRate), numberOfChannels: 2, name: text };
    return sound as unknown as AudioBuffer;
  }
  async resume() {
    this.resumes += 1;
  }
  async close() {
    this.closed = true;
  }
}

export const textBytes = (text: string): ArrayBuffer => new TextEncoder().encode(text).buffer as ArrayBuffer;
