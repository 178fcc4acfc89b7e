// Which video files the web view can play itself; the rest are shown by
// stills extracted with ffmpeg.
const VIDEO_TYPES: Readonly<Record<string, string>> = Object.freeze({
  ".webm": "video/webm",
  ".mkv": "video/x-matroska",
  ".ogv": "video/ogg",
  ".ogg": "video/ogg",
  ".mp4": "video/mp4",
  ".mov": "video/quicktime",
});

function extensionOf(path: string): string {
  const dot = path.lastIndexOf(".");
  return dot < 0 ? "" : path.slice(dot).toLowerCase();
}

export function canPlayVideoNatively(path: string, doc: Document | undefined = globalThis.document): boolean {
  const type = VIDEO_TYPES[extensionOf(path)];
  if (type === undefined || doc === undefined) return false;
  const answer = doc.createElement("video").canPlayType(type);
  return answer === "probably" || answer === "maybe";
}
