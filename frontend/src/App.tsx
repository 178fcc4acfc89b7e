import { useEffect, useState } from "react";
import { getPlatform } from "./platform";

/** The start page until the application frame takes its place. */
export function App() {
  const [version, setVersion] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    Promise.resolve()
      .then(() => getPlatform().app.getVersion())
      .then(
        (v) => live && setVersion(v),
        (error: unknown) => {
          console.error("reading the version failed", error);
          if (live) setVersion(null);
        },
      );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="flex h-full flex-col items-center justify-center gap-2">
      <h1 className="text-3xl font-semibold tracking-tight text-text">Tessavolta</h1>
      <p className="text-sm text-text-muted" data-testid="app-version">
        {version ? `Version ${version}` : "\u00a0"}
      </p>
    </main>
  );
}
