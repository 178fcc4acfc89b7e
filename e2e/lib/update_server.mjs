// A loopback update server for the update tests: serves a manifest offering
// one version and the download it points at, signed with a key made for the
// test run. What the app asked for is recorded, in order.

import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";

export const UPDATE_PLATFORM = `linux-${process.arch === "x64" ? "x86_64" : process.arch}`;

/** A minisign key pair in `folder`; `publicKey` is in the form the app is configured with. */
export function makeSigningKey(folder, name) {
  const pub = path.join(folder, `${name}.pub`);
  const key = path.join(folder, `${name}.key`);
  execFileSync("minisign", ["-G", "-W", "-p", pub, "-s", key], { stdio: "ignore" });
  return {
    secretFile: key,
    publicKey: Buffer.from(readFileSync(pub)).toString("base64"),
    /** The minisign signature file's text for `file`. */
    sign(file) {
      const sig = `${file}.minisig`;
      execFileSync("minisign", ["-S", "-s", key, "-m", file, "-x", sig], { stdio: "ignore" });
      return readFileSync(sig, "utf8");
    },
  };
}

/**
 * Starts the server. `offer(version, {file, signature, notes})` sets what it
 * offers next (the download is `file`'s bytes with a Content-Length).
 * Answers {endpoint, offer, requests, close}.
 */
export async function startUpdateServer() {
  let current = null;
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    if (req.url === "/api/desktop/latest.json") {
      if (!current) {
        res.writeHead(204).end();
        return;
      }
      const manifest = {
        version: current.version,
        notes: current.notes ?? "",
        pub_date: "2026-12-01T10:00:00Z",
        platforms: { [UPDATE_PLATFORM]: { url: `${base}/download/app`, signature: current.signature } },
      };
      res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(manifest));
      return;
    }
    if (req.url === "/download/app" && current?.file) {
      const bytes = readFileSync(current.file);
      res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": bytes.length });
      res.end(bytes);
      return;
    }
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    endpoint: `${base}/api/desktop/latest.json`,
    requests,
    offer(version, { file = null, signature = "", notes = "" } = {}) {
      current = { version, file, signature, notes };
    },
    manifestRequests: () => requests.filter((url) => url === "/api/desktop/latest.json").length,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/** The next minor version after `version` ("0.13.0" → "0.14.0"). */
export function nextMinor(version) {
  const [major, minor] = version.split(/[.-]/).map(Number);
  return `${major}.${minor + 1}.0`;
}

/**
 * A copy of the executable `from` at `to` whose version text reads `next`
 * instead of `current`: the stand-in for the next release. Both versions must
 * have the same length, so every offset in the file stays where it was.
 */
export function writeReleaseWithVersion(from, to, current, next) {
  if (current.length !== next.length) throw new Error(`cannot rewrite ${current} as ${next}: lengths differ`);
  const bytes = Buffer.from(readFileSync(from));
  const needle = Buffer.from(current);
  const replacement = Buffer.from(next);
  let count = 0;
  for (let at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + needle.length)) {
    replacement.copy(bytes, at);
    count += 1;
  }
  if (count === 0) throw new Error(`the executable holds no version text ${current}`);
  writeFileSync(to, bytes, { mode: 0o755 });
  return count;
}
