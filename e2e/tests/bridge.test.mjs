import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { inPage, startApp } from "../lib/harness.mjs";
import { builtVersion } from "../lib/app_config.mjs";

let app;
before(async () => {
  app = await startApp({ prefix: "bridge" });
});
after(async () => app?.stop());

async function rejection(command, args = {}) {
  return inPage(
    app.driver,
    `try { await platform.commands.invoke(args[0], args[1]); return null; } catch (e) { return e.message; }`,
    command,
    args,
  );
}

test("an unknown command is rejected with a message naming it", async () => {
  assert.equal(await rejection("no_such_command"), "Unknown command: no_such_command");
});

test("a platform command outside the grant table is refused", async () => {
  assert.equal(await rejection("fs:format_disk"), 'Command fs:format_disk is not allowed in window "main"');
  assert.equal(await rejection("shell:execute"), 'Command shell:execute is not allowed in window "main"');
});

test("a granted platform command that nothing provides yet is refused, not faked", async () => {
  assert.equal(await rejection("tray:new"), "Command tray:new is not available yet");
});

test("arguments that are not an object are refused", async () => {
  const message = await inPage(
    app.driver,
    `try { await window.webkit.messageHandlers.tessavolta.postMessage(JSON.stringify({ cmd: 'app:version', args: [1] })); return null; }
     catch (e) { return String(e && e.message || e); }`,
  );
  assert.equal(message, "The arguments of app:version are not a JSON object");
  const garbled = await inPage(
    app.driver,
    `try { await window.webkit.messageHandlers.tessavolta.postMessage('{not json'); return null; }
     catch (e) { return String(e && e.message || e); }`,
  );
  assert.equal(garbled, "A command call could not be decoded");
});

test("the app's identity comes through the platform module", async () => {
  const info = await inPage(
    app.driver,
    `return [await platform.app.getVersion(), await platform.app.getName(), await platform.app.getIdentifier()];`,
  );
  assert.deepEqual(info, [builtVersion, "Tessavolta", "com.tessavolta.app"]);
});

test("many calls in flight each get their own answer", async () => {
  const answers = await inPage(
    app.driver,
    `const calls = [];
     for (let i = 0; i < 50; i++) calls.push(i % 2 ? platform.app.getVersion() : platform.commands.invoke('nope' + i).catch((e) => e.message));
     return Promise.all(calls);`,
  );
  answers.forEach((a, i) => assert.equal(a, i % 2 ? builtVersion : `Unknown command: nope${i}`));
});

test("events: a page emit reaches its listeners, in order, until they stop listening", async () => {
  const got = await inPage(
    app.driver,
    `const seen = [];
     // Listener b was added last, so it hears each event last: once b has an
     // event, a has had its chance to hear it.
     const heard = (n) => new Promise((resolve) => {
       const check = () => (seen.some(([who, p]) => who === 'b' && p.n === n) ? resolve() : setTimeout(check, 10));
       check();
     });
     const stopA = await platform.events.listen('ping', (p) => seen.push(['a', p]));
     await platform.events.listen('ping', (p) => seen.push(['b', p]));
     await platform.events.emit('ping', { n: 1 });
     await platform.events.emit('ping', { n: 2 });
     await heard(2);
     stopA();
     await platform.events.emit('ping', { n: 3 });
     await platform.events.emit('other', 'x');
     await platform.events.emit('ping', { n: 4 });
     await heard(4);
     return seen;`,
  );
  assert.deepEqual(got, [
    ["a", { n: 1 }],
    ["b", { n: 1 }],
    ["a", { n: 2 }],
    ["b", { n: 2 }],
    ["b", { n: 3 }],
    ["b", { n: 4 }],
  ]);
});

test("the plug-ins answer through the bridge: an unpicked folder is refused with a clear message", async () => {
  const message = await inPage(app.driver, `try { await platform.fs.readDir('/'); } catch (e) { return e.message; }`);
  assert.match(message, /Not allowed to read the folder \//);
});
