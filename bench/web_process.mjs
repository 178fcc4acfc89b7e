// The memory of the app's web process, read from /proc, for the benchmarks
// that run the real window.

import { readdirSync, readFileSync, readlinkSync, realpathSync } from "node:fs";
import { binary } from "../e2e/lib/app.mjs";

const procText = (pid, file) => {
  try {
    return readFileSync(`/proc/${pid}/${file}`, "utf8");
  } catch {
    return "";
  }
};
const parentOf = (pid) => Number(procText(pid, "stat").split(") ")[1]?.split(" ")[1] ?? 0);
const kibOf = (text, field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);

/**
 * The memory of the app's web process: every WebKitWebProcess whose parent
 * chain reaches a process running this build's binary. Resident set (RSS),
 * proportional share (PSS: shared libraries split among their users) and the
 * peak resident set (VmHWM), in MiB, summed over the web processes found.
 */
export function webProcessMemory() {
  const wanted = realpathSync(binary);
  const isApp = (pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`).replace(/ \(deleted\)$/, "") === wanted;
    } catch {
      return false;
    }
  };
  const found = { processes: 0, rss: 0, pss: 0, peak: 0 };
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    if (!procText(entry, "comm").startsWith("WebKitWebProces")) continue;
    let ours = false;
    for (let pid = parentOf(entry), hops = 0; pid > 1 && hops < 6 && !ours; hops += 1, pid = parentOf(pid)) {
      ours = isApp(pid);
    }
    if (!ours) continue;
    const status = procText(entry, "status");
    found.processes += 1;
    found.rss += kibOf(status, "VmRSS") / 1024;
    found.peak += kibOf(status, "VmHWM") / 1024;
    found.pss += kibOf(procText(entry, "smaps_rollup"), "Pss") / 1024;
  }
  return found;
}

export const memoryText = (m) =>
  m.processes === 0
    ? "no web process found"
    : `RSS ${Math.round(m.rss)} MiB, PSS ${Math.round(m.pss)} MiB, peak RSS ${Math.round(m.peak)} MiB`;
