export * from "./eventLog";
export * from "./EventLogProvider";
export * from "./ToastProvider";
