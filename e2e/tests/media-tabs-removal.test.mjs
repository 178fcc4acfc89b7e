// Removal from the media tabs and the Audio tab in the real app: two
// selected clips deleted with "Stretch visuals", a song's volume set to 0 and
// its preview started.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { byText, screenshot, storeCall } from "../lib/editor_session.mjs";
import {
  allThumbnailsReady,
  inDialog,
  inside,
  makeMediaHome,
  setValue,
  startWithProject,
  storeImport,
  waitForOrder,
} from "../lib/media_tabs.mjs";

let home;
let photos;
let music;
let app;
let d;
before(async () => {
  ({ home, photos, music } = await makeMediaHome("tabs-removal", 30));
});
after(async () => {
  await app?.stop();
  home?.remove();
});

test("two selected clips removed with Stretch visuals; a song's volume and preview", async () => {
  app = await startWithProject(home, "Removal");
  d = app.driver;
  await storeImport(d, home, music, "audio");
  await storeImport(d, home, photos, "visuals");
  await (await byText(d, "[role=tab]", "Visuals")).click();
  await allThumbnailsReady(d, 4);
  await (await byText(d, "[role=switch]", "Select clips")).click();
  await (await byText(d, "button", "Select photo 1")).click();
  await (await byText(d, "button", "Select photo 3")).click();
  await (await byText(d, "button", "Delete selected (2)")).click();
  const removal = await inDialog(d, "Confirm media removal");
  assert.match(await removal.getText(), /Remove 2 clips from slideshow\?/);
  await removal.findElement(By.xpath(".//label[.//*[text()='Stretch visuals']]")).click();
  await (await inside(removal, "button", "Remove")).click();
  await waitForOrder(d, ["p2.jpg", "p4.jpg"]);
  assert.equal(await (await byText(d, "[role=switch]", "Select clips")).getAttribute("aria-checked"), "false");
  await screenshot(d, "tabs-05-after-removal");

  await (await byText(d, "[role=tab]", "Audio")).click();
  await setValue(d, await byText(d, "input", "Song 1 volume"), 0);
  await byText(d, "span", "Volume (0%)");
  assert.equal(await storeCall(d, "return store().project.timeline.songClips[0].audioParams.gain;"), 0);
  await (await byText(d, "button", "Play song 1")).click();
  await byText(d, "button", "Pause song 1");
  await screenshot(d, "tabs-06-audio");
});
