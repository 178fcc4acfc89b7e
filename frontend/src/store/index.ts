export * from "./types";
export * from "./ProjectStoreProvider";
export { UNDO_SCOPE_TOOLTIP } from "./projectStoreController";
export { UnsavedChangesDialog } from "./dialogs/UnsavedChangesDialog";
export { ModalDialog } from "../controls";
