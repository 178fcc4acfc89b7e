import { act, cleanup, render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useInView } from "./useInView";

/** Stands in for the engine's observer: records what is observed and lets a test report entries. */
class FakeObserver {
  static all: FakeObserver[] = [];
  readonly targets = new Set<Element>();
  disconnected = false;
  constructor(
    private readonly callback: IntersectionObserverCallback,
    readonly options: IntersectionObserverInit,
  ) {
    FakeObserver.all.push(this);
  }
  observe(target: Element) {
    this.targets.add(target);
  }
  unobserve(target: Element) {
    this.targets.delete(target);
  }
  disconnect() {
    this.disconnected = true;
    this.targets.clear();
  }
  report(target: Element, isIntersecting: boolean) {
    act(() =>
      this.callback([{ target, isIntersecting } as IntersectionObserverEntry], this as unknown as IntersectionObserver),
    );
  }
}

function Probe({ id, latch, root }: { id: string; latch: boolean; root: Element | null }) {
  const ref = useRef<HTMLDivElement>(null);
  const inView = useInView(ref, { enabled: true, root, latchOnFirstVisible: latch });
  return <div ref={ref} data-testid={id} data-in-view={String(inView)} />;
}

const probe = (container: HTMLElement, id: string) => container.querySelector(`[data-testid="${id}"]`)!;
const live = () => FakeObserver.all.filter((o) => !o.disconnected);

beforeEach(() => {
  FakeObserver.all = [];
  vi.stubGlobal("IntersectionObserver", FakeObserver);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("useInView", () => {
  it("shares one observer among the elements of a scrolling area and follows each element", () => {
    const { container } = render(
      <>
        <Probe id="a" latch={false} root={null} />
        <Probe id="b" latch={false} root={null} />
      </>,
    );
    expect(live()).toHaveLength(1);
    const [observer] = live();
    expect(observer?.targets.size).toBe(2);
    observer?.report(probe(container, "a"), true);
    expect(probe(container, "a").getAttribute("data-in-view")).toBe("true");
    expect(probe(container, "b").getAttribute("data-in-view")).toBe("false");
    observer?.report(probe(container, "a"), false);
    expect(probe(container, "a").getAttribute("data-in-view")).toBe("false");
  });

  it("stops watching a latched element once it has been seen, and ends the observer with its last element", () => {
    const { container, unmount } = render(
      <>
        <Probe id="a" latch root={null} />
        <Probe id="b" latch={false} root={null} />
      </>,
    );
    const [observer] = live();
    const a = probe(container, "a");
    observer?.report(a, true);
    expect(observer?.targets.has(a)).toBe(false);
    observer?.report(a, false);
    expect(a.getAttribute("data-in-view")).toBe("true");
    unmount();
    expect(observer?.disconnected).toBe(true);
  });

  it("keeps areas apart: each scrolling area has its own observer", () => {
    const area = document.createElement("div");
    render(
      <>
        <Probe id="a" latch={false} root={null} />
        <Probe id="b" latch={false} root={area} />
      </>,
    );
    expect(live().map((o) => o.options.root ?? null)).toEqual([null, area]);
  });
});
