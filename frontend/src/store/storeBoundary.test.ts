// The lint rule that keeps screens and the app frame on the store's public index.
// @vitest-environment node
import { fileURLToPath } from "node:url";
import { ESLint } from "eslint";
import { describe, expect, it, vi } from "vitest";

vi.setConfig({ testTimeout: 30_000 });

const eslint = new ESLint({ cwd: fileURLToPath(new URL("../..", import.meta.url)) });

async function refused(filePath: string, source: string): Promise<boolean> {
  const [result] = await eslint.lintText(`import { x } from "${source}";\nexport const y = x;\n`, { filePath });
  return (result?.messages ?? []).some((m) => m.ruleId === "no-restricted-imports");
}

describe("the store's boundary", () => {
  const cases: [file: string, source: string, refusedThere: boolean][] = [
    ["src/app/Example.tsx", "../store", false],
    ["src/app/Example.tsx", "../store/types", true],
    ["src/app/Example.tsx", "../store/projectStoreController", true],
    ["src/screens/library/Example.tsx", "../../store", false],
    ["src/screens/library/Example.tsx", "../../store/types", true],
    ["src/screens/library/Example.tsx", "../../store/document/projectEdits", true],
    ["src/screens/library/Example.test.tsx", "../../store/testing/storeHarness", false],
    ["src/screens/library/Example.test.tsx", "../../store/deps", true],
    ["src/app/Example.tsx", "../store/testing/storeHarness", true],
    // Inside the store, and in modules the rule does not cover, anything goes.
    ["src/store/Example.ts", "./document/projectEdits", false],
    ["src/update/Example.tsx", "../store/types", false],
  ];

  it.each(cases)("%s importing %s is refused: %s", async (file, source, expected) => {
    expect(await refused(file, source)).toBe(expected);
  });
});
