// Where a dragged clip lands: the item under the pointer, else the nearest other item.

export interface ItemBox {
  index: number;
  left: number;
  top: number;
  width: number;
  height: number;
}

/** An item index from a `data-reorder-index` attribute: an integer of at least 0. */
export function parseReorderIndex(text: string | null | undefined): number | null {
  if (text === null || text === undefined || text.trim() === "") return null;
  const value = Number(text);
  return Number.isInteger(value) && value >= 0 ? value : null;
}

/**
 * `hitIndex` is the index of the first item found under the pointer (or null).
 * Over the dragged item there is no target; between items the nearest centre wins,
 * the first one found winning ties.
 */
export function reorderTarget(
  hitIndex: number | null,
  draggedIndex: number,
  pointer: { x: number; y: number },
  boxes: readonly ItemBox[],
): number | null {
  if (hitIndex !== null) return hitIndex === draggedIndex ? null : hitIndex;
  let best: number | null = null;
  let bestDistance = Infinity;
  for (const box of boxes) {
    if (box.index === draggedIndex) continue;
    const dx = pointer.x - (box.left + box.width / 2);
    const dy = pointer.y - (box.top + box.height / 2);
    const distance = Math.hypot(dx, dy);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = box.index;
    }
  }
  return best;
}
