export * from "./model";
export * from "./layout";
export * from "./songTrim";
export * from "./order";
export * from "./ops";
export * from "./history";
