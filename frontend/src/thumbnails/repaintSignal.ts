import { createContext } from "react";

/**
 * A value that changes when the thumbnails under it were moved in the page
 * (a list reordered): each of them paints its picture again. A web view that
 * composites on the GPU shows a moved canvas blank until it is drawn anew.
 */
export const ThumbnailRepaintSignal = createContext<unknown>(null);
