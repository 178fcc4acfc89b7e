// The front-end development loop: with --dev the app takes its page from the
// Vite development server, under its own scheme, with the same bridge and
// policy, and the server's reload channel reaches the page.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { inPage, repoRoot, startApp, waitForStartPage, waitUntil } from "../lib/harness.mjs";

const frontend = path.join(repoRoot, "frontend");
const { createServer } = await import(
  pathToFileURL(path.join(frontend, "node_modules", "vite", "dist", "node", "index.js"))
);

let server;
let connected;
let app;

// The configured port is fixed; another run of this test on the machine may
// hold it for a while.
async function startDevServer() {
  return waitUntil("the development server's port", async () => {
    const candidate = await createServer({
      root: frontend,
      configFile: path.join(frontend, "vite.config.ts"),
      logLevel: "warn",
    });
    try {
      await candidate.listen();
      return candidate;
    } catch (error) {
      await candidate.close();
      if (error.code !== "EADDRINUSE" && !/already in use/.test(error.message)) throw error;
      return null;
    }
  });
}

before(async () => {
  server = await startDevServer();
  connected = new Promise((resolve) => server.ws.on("connection", resolve));
  app = await startApp({ prefix: "dev", args: ["--dev"] });
});
after(async () => {
  await app?.stop();
  await server?.close();
});

test("with --dev the page comes from the development server under the app's own origin", async () => {
  const { driver } = app;
  assert.equal(await driver.getCurrentUrl(), "tessavolta://localhost/index.html");
  const page = await inPage(
    driver,
    `const r = await fetch('/index.html');
     return { policy: r.headers.get('content-security-policy'), html: await r.text(),
              client: !!document.querySelector('script[src="/@vite/client"]'),
              version: await platform.app.getVersion() };`,
  );
  // The development server's page, with its client for reloads.
  assert.equal(page.client, true);
  assert.match(page.html, /<script type="module" src="\/@vite\/client" nonce="[0-9a-f]+"><\/script>/);
  assert.doesNotMatch(page.html, /__TESSAVOLTA_STYLE_NONCE__/);
  // The same bridge.
  assert.match(page.version, /^\d+\.\d+\.\d+$/);
  // The same policy, plus the server's origin and websocket for connecting.
  assert.match(
    page.policy,
    /^connect-src 'self' http:\/\/127\.0\.0\.1:\d+ http:\/\/127\.0\.0\.1:1420 ws:\/\/127\.0\.0\.1:1420; default-src 'self' http:\/\/127\.0\.0\.1:\d+; /,
  );
  assert.match(page.policy, /; style-src 'self' http:\/\/127\.0\.0\.1:\d+ 'nonce-[0-9a-f]+'$/);
  assert.doesNotMatch(page.policy, /unsafe-inline|unsafe-eval/);
  // The styles the server injects carry the nonce and apply.
  const styles = await driver.executeScript(
    "const b = getComputedStyle(document.body); return [b.backgroundColor, b.margin];",
  );
  assert.deepEqual(styles, ["rgb(15, 20, 25)", "0px"]);
});

test("the development server's reload reaches the page", async () => {
  const { driver } = app;
  await connected;
  await driver.executeScript("window.__beforeReload = true;");
  server.ws.send({ type: "full-reload", path: "*" });
  await waitUntil("the page to reload", async () => {
    try {
      return await driver.executeScript("return window.__beforeReload === undefined;");
    } catch {
      return false; // between the two documents
    }
  });
  await waitForStartPage(driver);
  assert.equal(await driver.getCurrentUrl(), "tessavolta://localhost/index.html");
});
