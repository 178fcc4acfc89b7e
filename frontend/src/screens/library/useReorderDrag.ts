import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type RefObject } from "react";
import { parseReorderIndex, reorderTarget, type ItemBox } from "./reorderTarget";

export interface ReorderDragState {
  clipId: string;
  startIndex: number;
  hoverIndex: number | null;
  pointer: { x: number; y: number };
}

function hitIndexAt(list: HTMLElement, x: number, y: number): number | null {
  let node: Element | null = typeof document.elementFromPoint === "function" ? document.elementFromPoint(x, y) : null;
  while (node && list.contains(node)) {
    const index = parseReorderIndex(node.getAttribute("data-reorder-index"));
    if (index !== null) return index;
    if (node === list) break;
    node = node.parentElement;
  }
  return null;
}

function itemBoxes(list: HTMLElement): ItemBox[] {
  const boxes: ItemBox[] = [];
  for (const el of list.querySelectorAll<HTMLElement>("[data-reorder-index]")) {
    const index = parseReorderIndex(el.getAttribute("data-reorder-index"));
    if (index === null) continue;
    const r = el.getBoundingClientRect();
    boxes.push({ index, left: r.left, top: r.top, width: r.width, height: r.height });
  }
  return boxes;
}

/** Drag one item by its move handle; `onMove` gets the clip and its new 0-based slot. */
export function useReorderDrag(
  listRef: RefObject<HTMLElement | null>,
  onMove: (clipId: string, toIndex: number) => void,
) {
  const [drag, setDrag] = useState<ReorderDragState | null>(null);
  const dragRef = useRef<ReorderDragState | null>(null);
  const onMoveRef = useRef(onMove);
  useEffect(() => {
    onMoveRef.current = onMove;
  });

  const targetAt = (state: ReorderDragState, x: number, y: number): number | null => {
    const list = listRef.current;
    if (!list) return null;
    return reorderTarget(hitIndexAt(list, x, y), state.startIndex, { x, y }, itemBoxes(list));
  };

  useEffect(() => {
    if (drag === null) return;
    const previousSelect = document.body.style.userSelect;
    document.body.style.userSelect = "none";
    const onMouseMove = (event: MouseEvent) => {
      const state = dragRef.current;
      if (!state) return;
      const next = {
        ...state,
        hoverIndex: targetAt(state, event.clientX, event.clientY),
        pointer: { x: event.clientX, y: event.clientY },
      };
      dragRef.current = next;
      setDrag(next);
    };
    const onMouseUp = (event: MouseEvent) => {
      const state = dragRef.current;
      dragRef.current = null;
      setDrag(null);
      if (!state) return;
      const target = targetAt(state, event.clientX, event.clientY);
      if (target !== null && target !== state.startIndex) onMoveRef.current(state.clipId, target);
    };
    window.addEventListener("mousemove", onMouseMove);
    window.addEventListener("mouseup", onMouseUp);
    return () => {
      window.removeEventListener("mousemove", onMouseMove);
      window.removeEventListener("mouseup", onMouseUp);
      document.body.style.userSelect = previousSelect;
    };
    // The listeners live for one drag; they read the latest state through the ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [drag !== null]);

  const startDrag = useCallback((clipId: string, index: number, event: ReactMouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const state = { clipId, startIndex: index, hoverIndex: index, pointer: { x: event.clientX, y: event.clientY } };
    dragRef.current = state;
    setDrag(state);
  }, []);

  return { drag, startDrag };
}
