export * from "./types";
export * from "./validate";
export * from "./refit";
export * from "./apply";
