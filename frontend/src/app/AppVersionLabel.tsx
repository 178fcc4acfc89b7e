import { useEffect, useState } from "react";
import { getPlatform } from "../platform";

export function AppVersionLabel() {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    Promise.resolve()
      .then(() => getPlatform().app.getVersion())
      .then(
        (v) => live && setVersion(v),
        () => live && setVersion(null),
      );
    return () => {
      live = false;
    };
  }, []);
  if (!version) return null;
  return (
    <span aria-label="Application version" className="text-xs text-text-muted">
      Tessavolta v{version}
    </span>
  );
}
