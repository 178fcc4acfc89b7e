import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { activateMenuAction, inPage, run, startApp, waitFor } from "../lib/harness.mjs";
import { builtVersion } from "../lib/app_config.mjs";

let app;
before(async () => {
  app = await startApp({ prefix: "window" });
});
after(async () => app?.stop());

test("the window opens on index.html titled Tessavolta with the page rendered", async () => {
  const { driver } = app;
  assert.equal(await driver.getTitle(), "Tessavolta");
  assert.equal(await driver.getCurrentUrl(), "tessavolta://localhost/index.html");
  const version = await waitFor(
    driver,
    "const t = document.querySelector('[aria-label=\"Application version\"]')?.textContent; return t && t.includes('0') && t;",
  );
  assert.equal(version, `Tessavolta v${builtVersion}`);
  const size = await driver.executeScript("return [window.innerWidth, window.innerHeight]");
  assert.equal(size[0], 1024);
});

test("the start page's inline style and stylesheet apply under the policy", async () => {
  const styles = await app.driver.executeScript(`
    const body = getComputedStyle(document.body);
    return [body.backgroundColor, body.margin, body.color];`);
  assert.deepEqual(styles, ["rgb(15, 20, 25)", "0px", "rgb(217, 217, 217)"]);
});

test("every response of the app's scheme carries the policy; the page's has a fresh nonce", async () => {
  const [first, second, script] = await inPage(
    app.driver,
    `
    const a = await fetch('/index.html');
    const b = await fetch('/index.html');
    const js = document.querySelector('script[type=module]').getAttribute('src');
    const c = await fetch(js);
    return [a, b, c].map((r) => r.headers.get('content-security-policy'));`,
  );
  for (const policy of [first, second, script]) {
    assert.match(policy, /default-src 'self' http:\/\/127\.0\.0\.1:\d+/);
    assert.match(policy, /img-src 'self' http:\/\/127\.0\.0\.1:\d+ blob: data:/);
    assert.match(policy, /media-src 'self' http:\/\/127\.0\.0\.1:\d+/);
    assert.match(policy, /connect-src 'self' http:\/\/127\.0\.0\.1:\d+/);
    assert.doesNotMatch(policy, /unsafe-inline/);
  }
  const nonce = (p) => /'nonce-([0-9a-f]+)'/.exec(p)?.[1];
  assert.ok(nonce(first));
  assert.notEqual(nonce(first), nonce(second));
  assert.equal(nonce(script), undefined);
});

test("the policy blocks an inline script and a remote load", async () => {
  const result = await inPage(
    app.driver,
    `
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.blockedURI));
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true;';
    document.body.appendChild(s);
    const remote = await new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve('loaded');
      img.onerror = () => resolve('blocked');
      img.src = 'https://example.com/pixel.png';
    });
    const inlineRan = window.__inlineRan === true;
    // The reports come as events after the block: wait for both.
    while (!(violations.includes('inline') && violations.some((u) => u.startsWith('https://example.com')))) {
      await new Promise((r) => setTimeout(r, 20));
    }
    return { inlineRan, remote, violations };`,
  );
  assert.equal(result.inlineRan, false);
  assert.equal(result.remote, "blocked");
  assert.ok(result.violations.includes("inline"), JSON.stringify(result.violations));
  assert.ok(
    result.violations.some((u) => u.startsWith("https://example.com")),
    JSON.stringify(result.violations),
  );
});

test("choosing Check for Updates… twice delivers update-menu-requested with null twice", async () => {
  const { driver } = app;
  await inPage(
    driver,
    `
    window.__updateRequests = [];
    await platform.events.listen('update-menu-requested', (p) => window.__updateRequests.push(p));`,
  );
  await activateMenuAction("check-for-updates");
  await activateMenuAction("check-for-updates");
  const got = await waitFor(driver, "return window.__updateRequests.length >= 2 && window.__updateRequests;");
  assert.deepEqual(got, [null, null]);
  // A standard item emits nothing of the app's own: events arrive in the
  // order the items were chosen, so once a later Check for Updates… is in,
  // anything the zooms had sent would be in too.
  await activateMenuAction("zoom");
  await activateMenuAction("zoom");
  await activateMenuAction("check-for-updates");
  await waitFor(driver, "return window.__updateRequests.length >= 3;");
  assert.deepEqual(await driver.executeScript("return window.__updateRequests"), [null, null, null]);
});

test("the installed menu bar has Check for Updates… right after About, enabled, without a shortcut", async () => {
  const call = (path, method, ...args) =>
    run("gdbus", [
      "call",
      "--session",
      "--dest",
      "com.tessavolta.app",
      "--object-path",
      path,
      "--method",
      method,
      ...args,
    ]);
  const { stdout: menus } = await call("/com/tessavolta/app/menus/menubar", "org.gtk.Menus.Start", "[0,1]");
  assert.match(menus, /\[\{'label': <'Tessavolta'>, ':submenu': <\(uint32 1, uint32 0\)>\}, \{'label': <'File'>/);
  const appMenu = /\(1, 0, \[(.*?)\]\)/.exec(menus)?.[1] ?? "";
  assert.match(
    appMenu,
    /^\{'action': <'app.about'>, 'label': <'About Tessavolta'>\}, \{'action': <'app.check-for-updates'>, 'label': <'Check for Updates\u2026'>\}/,
  );
  assert.doesNotMatch(appMenu, /accel/);
  const { stdout: action } = await call("/com/tessavolta/app", "org.gtk.Actions.Describe", "check-for-updates");
  assert.match(action, /^\(\(true, /);
});

test("the window shows the app's own page and nothing else", async () => {
  const { driver } = app;
  const outcome = await inPage(
    driver,
    `const w = window.open('https://example.com/', '_blank');
     let unloading = false;
     addEventListener('beforeunload', () => { unloading = true; });
     location.href = 'https://example.com/';
     // The navigation starts on the next turn and asks the native side first;
     // a command sent after that is answered only once the main thread has
     // decided on it. An allowed navigation would be unloading the page by then.
     await new Promise((r) => setTimeout(r, 0));
     await new Promise((r) => setTimeout(r, 0));
     const title = await platform.commands.invoke('window:title');
     return { refusedWindow: w === null, unloading, title };`,
  );
  assert.deepEqual(outcome, { refusedWindow: true, unloading: false, title: "Tessavolta" });
  assert.equal(await driver.getCurrentUrl(), "tessavolta://localhost/index.html");
  assert.deepEqual(await driver.getAllWindowHandles().then((h) => h.length), 1);
});
