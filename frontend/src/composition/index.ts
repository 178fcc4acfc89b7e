export * from "./types";
export * from "./schema";
export * from "./build";
export * from "./canvas";
