import { describe, expect, it } from "vitest";
import { LoadLimiter } from "./loadLimiter";
import { at } from "../utils/at";

describe("LoadLimiter", () => {
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  function start(limiter: LoadLimiter, count: number) {
    const started: number[] = [];
    const releases: (() => void)[] = [];
    for (let i = 0; i < count; i++) {
      void limiter.acquire().then((release) => {
        started.push(i);
        releases[i] = release;
      });
    }
    return { started, releases };
  }

  it("runs three at once and starts the others in call order", async () => {
    const limiter = new LoadLimiter();
    const { started, releases } = start(limiter, 5);
    await settle();
    expect(started).toEqual([0, 1, 2]);
    at(releases, 1)();
    at(releases, 1)();
    await settle();
    expect(started).toEqual([0, 1, 2, 3]);
    expect(limiter.runningCount).toBe(3);
    at(releases, 0)();
    await settle();
    expect(started).toEqual([0, 1, 2, 3, 4]);
  });

  it("after a reset never runs more than three and still starts every waiting load in order", async () => {
    const limiter = new LoadLimiter();
    const { started, releases } = start(limiter, 7);
    await settle();
    limiter.reset();
    const late = start(limiter, 1);
    await settle();
    expect(started).toEqual([0, 1, 2]);
    expect(limiter.runningCount).toBe(3);

    for (const i of [0, 1, 2]) at(releases, i)();
    await settle();
    expect(started).toEqual([0, 1, 2, 3, 4, 5]);
    for (const i of [3, 4, 5]) at(releases, i)();
    await settle();
    expect(started).toEqual([0, 1, 2, 3, 4, 5, 6]);
    expect(late.started).toEqual([0]);
    expect(limiter.runningCount).toBe(2);
    expect(limiter.waitingCount).toBe(0);
  });
});
