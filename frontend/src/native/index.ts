export * from "./normalize";
export * from "./channelCall";
export * from "./probeSchemas";
export * from "./probeClient";
export * from "./reprobe";
export * from "./previewClients";
export * from "./photoThumbnails";
