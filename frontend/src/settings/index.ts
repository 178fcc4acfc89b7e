export * from "./appSettings";
export * from "./settingsStore";
