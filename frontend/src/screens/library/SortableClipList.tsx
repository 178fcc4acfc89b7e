import { useMemo, useRef, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { ThumbnailRepaintSignal } from "../../thumbnails/repaintSignal";
import type { LibraryView } from "../../project/types";
import { libraryViewInfo } from "./libraryViews";
import { useProgressiveCount } from "./progressiveCount";
import { useReorderDrag } from "./useReorderDrag";

export interface SortableItem {
  id: string;
}

export type StartDrag = (clipId: string, index: number, event: ReactMouseEvent) => void;

export interface ItemRenderContext {
  index: number;
  /** Stable across renders, so that memoised items do not redraw while another one is dragged. */
  startDrag: StartDrag;
}

export interface SortableClipListProps<T extends SortableItem> {
  items: readonly T[];
  view: LibraryView;
  selectedIds: ReadonlySet<string>;
  emptyMessage: string;
  label: string;
  onReorder: (clipId: string, toIndex: number) => void;
  renderItem: (item: T, context: ItemRenderContext) => ReactNode;
  /** What the floating card shows of the dragged item. */
  renderDragPreview: (item: T, index: number) => ReactNode;
}

export function SortableClipList<T extends SortableItem>(props: SortableClipListProps<T>) {
  const listRef = useRef<HTMLUListElement>(null);
  const { drag, startDrag } = useReorderDrag(listRef, props.onReorder);
  const rendered = useProgressiveCount(props.items.length);
  // A reorder moves the cards' canvases in the page: they paint again.
  const order = useMemo(() => props.items.map((item) => item.id).join("\n"), [props.items]);
  if (props.items.length === 0) return <p className="text-sm text-text-muted">{props.emptyMessage}</p>;
  const info = libraryViewInfo(props.view);
  const dragged = drag ? props.items[drag.startIndex] : undefined;
  return (
    <>
      <ThumbnailRepaintSignal.Provider value={order}>
        <ul ref={listRef} aria-label={props.label} className={`${info.gridClass} m-0 list-none p-0`}>
          {props.items.slice(0, rendered).map((item, index) => {
            const isDragged = drag?.startIndex === index;
            const isTarget = drag !== null && drag.hoverIndex === index && !isDragged;
            const selected = props.selectedIds.has(item.id);
            const outline = isTarget
              ? "outline-2 outline-dashed outline-yellow"
              : selected
                ? "outline-2 outline-solid outline-yellow"
                : "";
            return (
              <li
                key={item.id}
                data-reorder-index={index}
                data-reorder-clip-id={item.id}
                className={`rounded-lg ${outline} ${isDragged ? "opacity-40" : ""}`}
              >
                {props.renderItem(item, { index, startDrag })}
              </li>
            );
          })}
        </ul>
      </ThumbnailRepaintSignal.Provider>
      {drag && dragged ? (
        <div
          aria-hidden="true"
          className="pointer-events-none fixed z-50 max-w-[22rem] rounded-lg border border-yellow bg-surface p-2 shadow-xl"
          style={{ left: drag.pointer.x + 16, top: drag.pointer.y + 16 }}
        >
          <div className="mb-1 text-xs text-text-muted">{drag.startIndex + 1} · Moving</div>
          {props.renderDragPreview(dragged, drag.startIndex)}
        </div>
      ) : null}
    </>
  );
}
