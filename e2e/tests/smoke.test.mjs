import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "../lib/app.mjs";

test("smoke", async () => {
  const app = await startApp();
  try {
    console.log(await app.driver.getTitle(), await app.driver.getCurrentUrl());
    const html = await app.driver.executeScript("return document.documentElement.outerHTML");
    console.log(html);
  } finally {
    await app.stop();
  }
});
