export * from "./paths";
export * from "./slug";
export * from "./exportDimensions";
export * from "./format";
export * from "./errors";
export * from "./reveal";
export * from "./at";
export * from "./deepEqual";
