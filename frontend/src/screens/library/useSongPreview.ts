import { useCallback, useEffect, useRef, useState } from "react";
import { getPlatform } from "../../platform";

/** One song at a time, through an audio element on the song's local-file URL. */
export function useSongPreview() {
  const [playingClipId, setPlayingClipId] = useState<string | null>(null);
  const audio = useRef<HTMLAudioElement | null>(null);

  const stop = useCallback(() => {
    const element = audio.current;
    audio.current = null;
    if (element) {
      element.onended = null;
      element.onerror = null;
      element.pause();
      element.removeAttribute("src");
      element.load?.();
    }
    setPlayingClipId(null);
  }, []);

  const play = useCallback(
    (clipId: string, path: string, volume: number) => {
      stop();
      const element = new Audio(getPlatform().localFileUrl(path));
      element.volume = Math.min(1, Math.max(0, volume));
      audio.current = element;
      element.onended = stop;
      element.onerror = stop;
      setPlayingClipId(clipId);
      const started = element.play();
      // A song that cannot play just stops; nothing is reported.
      if (started && typeof started.catch === "function") {
        started.catch(() => {
          if (audio.current === element) stop();
        });
      }
    },
    [stop],
  );

  const setVolume = useCallback((volume: number) => {
    if (audio.current) audio.current.volume = Math.min(1, Math.max(0, volume));
  }, []);

  useEffect(() => stop, [stop]);

  return { playingClipId, play, stop, setVolume };
}
