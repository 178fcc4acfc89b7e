export * from "./types";
export * from "./schema";
export * from "./ids";
export * from "./migration";
export * from "./file";
export * from "./document";
export * from "./bundle";
export * from "./platformIO";
