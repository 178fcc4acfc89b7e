export * from "./keyframe";
export * from "./kenBurns";
export * from "./defaults";
export * from "./fill";
export * from "./rotation";
