// Closing line of the end-to-end run: "e2e: N passed, N failed".
export default async function* summary(source) {
  let passed = 0;
  let failed = 0;
  for await (const event of source) {
    if (event.data?.details?.type === "suite") continue;
    // A file that could not run shows as a failed entry named after the file.
    const isFile = typeof event.data?.name === "string" && event.data.name.endsWith(".mjs");
    if (event.type === "test:pass" && !isFile && !event.data.skip && !event.data.todo) passed += 1;
    if (event.type === "test:fail") failed += 1;
  }
  yield `e2e: ${passed} passed, ${failed} failed\n`;
}
