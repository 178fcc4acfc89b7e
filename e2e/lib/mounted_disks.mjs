// Removable disks the tests own, where this system mounts them. The app runs
// in a mount namespace of its own in which folders of the test's home are
// bound over "/media" and "/mnt": inside it the test's "disks" lie exactly
// where a user's USB stick or mounted drive would, while the machine's own
// mounts and the app's asset scope stay as they are.

import { spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { binary } from "./harness.mjs";

/**
 * Whether this machine lets the tests make a mount namespace and bind a
 * folder in it (root, or the capability to): without it no disk can be put
 * where the system would mount one, and the tests that need one are skipped.
 */
export function canMountDisks() {
  const probe = spawnSync("unshare", ["--mount", "--propagation", "private", "sh", "-c", "mount --bind / /mnt"], {
    stdio: "ignore",
  });
  return probe.status === 0;
}

/**
 * Makes the folders that stand for "/media" and "/mnt" in `home` and a
 * launcher that starts the app with them bound there. Answers
 * {binary, media, mnt, seen}: `seen(p)` maps a path below one of the folders
 * to the path the app sees.
 */
export function withMountedDisks(home) {
  const media = path.join(home.dirs.root, "disks", "media");
  const mnt = path.join(home.dirs.root, "disks", "mnt");
  for (const d of [media, mnt]) mkdirSync(d, { recursive: true });
  const launcher = path.join(home.dirs.bin, "tessavolta-with-disks");
  mkdirSync(home.dirs.bin, { recursive: true });
  // The private propagation keeps the binds inside the app's namespace.
  writeFileSync(
    launcher,
    `#!/bin/sh
exec unshare --mount --propagation private sh -c \\
  'mount --bind "$1" /media && mount --bind "$2" /mnt && shift 2 && exec "$@"' \\
  sh '${media}' '${mnt}' '${binary}' "$@"
`,
  );
  chmodSync(launcher, 0o755);
  const seen = (p) => {
    for (const [root, mountPoint] of [
      [media, "/media"],
      [mnt, "/mnt"],
    ]) {
      const rel = path.relative(root, p);
      if (!rel.startsWith("..") && !path.isAbsolute(rel)) return path.join(mountPoint, rel);
    }
    throw new Error(`${p} is on none of the test's disks`);
  };
  return { binary: launcher, media, mnt, seen };
}
