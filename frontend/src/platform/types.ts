// The shape of everything the web interface asks of the native host. The real
// implementation talks to the bridge; tests install an in-memory fake with
// `setPlatform`. Nothing outside this folder talks to the native side.

export interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

export interface FileInfo {
  size: number;
  /** Modification time, when the file system reports one. */
  mtime: Date | null;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

export interface FileSystem {
  readDir(path: string): Promise<DirEntry[]>;
  stat(path: string): Promise<FileInfo>;
  exists(path: string): Promise<boolean>;
  /** Never overwrites: fails when `to` already exists. */
  copyFile(from: string, to: string): Promise<void>;
  mkdir(path: string, options?: { recursive?: boolean }): Promise<void>;
  /** Removes a file, or with `recursive` a whole folder tree. */
  remove(path: string, options?: { recursive?: boolean }): Promise<void>;
  readTextFile(path: string): Promise<string>;
  /** Written atomically: readers see the old text or the new, never half. */
  writeTextFile(path: string, text: string): Promise<void>;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface MessageDialogOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
}

export interface Dialogs {
  /** A path, a list of paths (with `multiple`), or null when cancelled. */
  open(options: OpenDialogOptions): Promise<string | string[] | null>;
  save(options: SaveDialogOptions): Promise<string | null>;
  message(text: string, options?: MessageDialogOptions): Promise<void>;
}

export interface KeyValueStore {
  get<T = unknown>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  save(): Promise<void>;
}

export interface StoreOptions {
  defaults: Record<string, unknown>;
  /** Save to disk after every change. */
  autoSave: boolean;
}

export interface Stores {
  load(fileName: string, options: StoreOptions): Promise<KeyValueStore>;
}

export type NotificationPermission = "granted" | "denied" | "default";

export interface Notifications {
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<NotificationPermission>;
  sendNotification(options: { title: string; body?: string }): Promise<void>;
}

export interface Opener {
  /** Shows the item selected in its folder in the file manager. */
  revealItemInDir(path: string): Promise<void>;
  openUrl(url: string): Promise<void>;
}

export interface ProcessControl {
  exit(code?: number): Promise<void>;
  relaunch(): Promise<void>;
}

export interface AppInfo {
  getVersion(): Promise<string>;
  getName(): Promise<string>;
  getIdentifier(): Promise<string>;
}

export interface CloseRequestedEvent {
  preventDefault(): void;
}

export interface AppWindow {
  /** Resolves to a function that removes the handler. */
  onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<() => void>;
  close(): Promise<void>;
  destroy(): Promise<void>;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface AvailableUpdate {
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
  /** Releases what the native side holds for this offer. */
  close(): Promise<void>;
}

export interface Updater {
  /** The newer version on offer, or null when this one is current. */
  check(): Promise<AvailableUpdate | null>;
}

/** A per-call progress channel: pass it as an argument value of `invoke`. */
export interface ProgressChannel<T> {
  onmessage: (message: T) => void;
}

export interface Commands {
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  createChannel<T>(): ProgressChannel<T>;
}

export interface Events {
  listen<T>(event: string, handler: (payload: T) => void): Promise<() => void>;
  emit(event: string, payload?: unknown): Promise<void>;
}

export interface Platform {
  commands: Commands;
  events: Events;
  fs: FileSystem;
  dialogs: Dialogs;
  stores: Stores;
  notifications: Notifications;
  opener: Opener;
  process: ProcessControl;
  app: AppInfo;
  window: AppWindow;
  updater: Updater;
  /** The URL under which the page may load a local file (inside the asset scope). */
  localFileUrl(path: string): string;
}
