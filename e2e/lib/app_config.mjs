// The configuration built into the app under test. The build writes it beside
// the executable, so the tests expect what the app was built with instead of
// a copy of its version or name.
import { readFileSync } from "node:fs";
import path from "node:path";
import { binary } from "./harness.mjs";

export const builtConfig = JSON.parse(readFileSync(path.join(path.dirname(binary), "app.json"), "utf8"));
export const builtVersion = builtConfig.version;
