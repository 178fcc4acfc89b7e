export * from "./versions";
export * from "./check";
export * from "./progress";
export { UpdateManager, UPDATE_MENU_REQUESTED } from "./UpdateManager";
