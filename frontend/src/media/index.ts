export * from "./mediaKinds";
export * from "./mediaIo";
export * from "./mediaAssets";
export * from "./copyFiles";
export * from "./libraryMerge";
export * from "./libraryHealth";
export * from "./AddMediaDialog";
