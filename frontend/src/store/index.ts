// The store's public face: the only module outside the store imports.
export * from "./types";
export { ProjectStoreProvider, type ProjectStoreProviderProps } from "./ProjectStoreProvider";
export { useProjectStore } from "./useProjectStore";
export { pick } from "./selection";
export { UnsavedChangesDialog } from "./dialogs/UnsavedChangesDialog";
export { ModalDialog } from "../controls";
