// An in-memory platform for tests: a file system held in a map, dialogs that
// answer from scripted queues, stores in memory, and no-op versions of the
// rest. Every member is a plain object so a test can replace one method.
import type {
  DirEntry,
  FileInfo,
  FileSystem,
  KeyValueStore,
  OpenDialogOptions,
  Platform,
  ProgressChannel,
  SaveDialogOptions,
} from "./types";

type Node = { kind: "file"; text: string; mtime: Date; symlink?: true } | { kind: "dir"; mtime: Date };

function normalize(path: string): string {
  const absolute = path.startsWith("/");
  const parts: string[] = [];
  for (const part of path.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") parts.pop();
    else parts.push(part);
  }
  return (absolute ? "/" : "") + parts.join("/");
}

function parentOf(path: string): string | null {
  const cut = path.lastIndexOf("/");
  if (cut < 0) return null;
  if (cut === 0) return path === "/" ? null : "/";
  return path.slice(0, cut);
}

function notFound(path: string): Error {
  return new Error(`No such file or directory: ${path}`);
}

export interface FakeFileSystem extends FileSystem {
  /** Every path held, sorted; folders included. */
  paths(): string[];
  /** Adds a file (and its folders) without going through the checks. */
  seedFile(path: string, text?: string, mtime?: Date): void;
  seedDir(path: string): void;
  /** Adds a symbolic link to a file; it reads like the file but is flagged as a link. */
  seedSymlink(path: string, target: string): void;
}

export function createFakeFileSystem(now: () => Date = () => new Date(0)): FakeFileSystem {
  const nodes = new Map<string, Node>([["/", { kind: "dir", mtime: now() }]]);

  const ensureDirs = (path: string | null) => {
    if (path === null) return;
    const existing = nodes.get(path);
    if (existing?.kind === "file") throw new Error(`Not a directory: ${path}`);
    if (existing) return;
    ensureDirs(parentOf(path));
    nodes.set(path, { kind: "dir", mtime: now() });
  };

  const requireParentDir = (path: string) => {
    const parent = parentOf(path);
    if (parent === null) return;
    const node = nodes.get(parent);
    if (!node) throw notFound(parent);
    if (node.kind !== "dir") throw new Error(`Not a directory: ${parent}`);
  };

  const childrenOf = (path: string) => {
    const prefix = path === "/" ? "/" : `${path}/`;
    return [...nodes.keys()].filter((p) => p !== path && p.startsWith(prefix) && !p.slice(prefix.length).includes("/"));
  };

  const fs: FakeFileSystem = {
    async readDir(path) {
      const p = normalize(path);
      const node = nodes.get(p);
      if (!node) throw notFound(p);
      if (node.kind !== "dir") throw new Error(`Not a directory: ${p}`);
      return childrenOf(p).map((child): DirEntry => {
        const node = nodes.get(child)!;
        const isSymlink = node.kind === "file" && node.symlink === true;
        return {
          name: child.slice(child.lastIndexOf("/") + 1),
          isFile: node.kind === "file",
          isDirectory: node.kind === "dir",
          isSymlink,
        };
      });
    },
    async stat(path) {
      const p = normalize(path);
      const node = nodes.get(p);
      if (!node) throw notFound(p);
      const info: FileInfo = {
        size: node.kind === "file" ? new TextEncoder().encode(node.text).length : 0,
        mtime: node.mtime,
        isFile: node.kind === "file",
        isDirectory: node.kind === "dir",
        isSymlink: node.kind === "file" && node.symlink === true,
      };
      return info;
    },
    async exists(path) {
      return nodes.has(normalize(path));
    },
    async copyFile(from, to) {
      const source = nodes.get(normalize(from));
      if (!source) throw notFound(from);
      if (source.kind !== "file") throw new Error(`Not a file: ${from}`);
      const target = normalize(to);
      if (nodes.has(target)) throw new Error(`File exists: ${to}`);
      requireParentDir(target);
      nodes.set(target, { kind: "file", text: source.text, mtime: now() });
    },
    async mkdir(path, options) {
      const p = normalize(path);
      if (options?.recursive) {
        ensureDirs(p);
        return;
      }
      if (nodes.has(p)) throw new Error(`File exists: ${path}`);
      requireParentDir(p);
      nodes.set(p, { kind: "dir", mtime: now() });
    },
    async remove(path, options) {
      const p = normalize(path);
      const node = nodes.get(p);
      if (!node) throw notFound(p);
      if (node.kind === "dir") {
        const inside = [...nodes.keys()].filter((k) => k.startsWith(`${p}/`));
        if (inside.length > 0 && !options?.recursive) throw new Error(`Directory not empty: ${path}`);
        for (const k of inside) nodes.delete(k);
      }
      nodes.delete(p);
    },
    async readTextFile(path) {
      const node = nodes.get(normalize(path));
      if (!node) throw notFound(path);
      if (node.kind !== "file") throw new Error(`Is a directory: ${path}`);
      return node.text;
    },
    async writeTextFile(path, text) {
      const p = normalize(path);
      if (nodes.get(p)?.kind === "dir") throw new Error(`Is a directory: ${path}`);
      requireParentDir(p);
      nodes.set(p, { kind: "file", text, mtime: now() });
    },
    paths() {
      return [...nodes.keys()].sort();
    },
    seedFile(path, text = "", mtime) {
      const p = normalize(path);
      ensureDirs(parentOf(p));
      nodes.set(p, { kind: "file", text, mtime: mtime ?? now() });
    },
    seedDir(path) {
      ensureDirs(normalize(path));
    },
    seedSymlink(path, target) {
      const source = nodes.get(normalize(target));
      if (source?.kind !== "file") throw notFound(target);
      const p = normalize(path);
      ensureDirs(parentOf(p));
      nodes.set(p, { ...source, symlink: true });
    },
  };
  return fs;
}

type DialogAnswer = string | string[] | null;

export interface FakePlatform extends Platform {
  fs: FakeFileSystem;
  /** Answers the next open and save dialogs, in order; an empty queue answers null (cancelled). */
  script: {
    openAnswers: DialogAnswer[];
    saveAnswers: (string | null)[];
    /** Handlers of `commands.invoke` by command name. */
    commandHandlers: Record<string, (args: Record<string, unknown> | undefined) => unknown>;
  };
  /** What the fake was asked, in order. */
  calls: {
    open: OpenDialogOptions[];
    save: SaveDialogOptions[];
    messages: string[];
    revealed: string[];
    opened: string[];
    invoked: { command: string; args?: Record<string, unknown> }[];
    notifications: { title: string; body?: string }[];
    emitted: { event: string; payload?: unknown }[];
  };
  /** Delivers an event to the page's listeners. */
  fireEvent(event: string, payload?: unknown): void;
}

export function createFakePlatform(options: { now?: () => Date } = {}): FakePlatform {
  const fs = createFakeFileSystem(options.now);
  const script: FakePlatform["script"] = { openAnswers: [], saveAnswers: [], commandHandlers: {} };
  const calls: FakePlatform["calls"] = {
    open: [],
    save: [],
    messages: [],
    revealed: [],
    opened: [],
    invoked: [],
    notifications: [],
    emitted: [],
  };
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const stores = new Map<string, Map<string, unknown>>();

  const platform: FakePlatform = {
    fs,
    script,
    calls,
    fireEvent(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    commands: {
      async invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
        calls.invoked.push({ command, args });
        const handler = script.commandHandlers[command];
        if (!handler) throw new Error(`Unknown command: ${command}`);
        return (await handler(args)) as T;
      },
      createChannel<T>(): ProgressChannel<T> {
        return { onmessage: () => {} };
      },
    },
    events: {
      async listen<T>(event: string, handler: (payload: T) => void) {
        const set = listeners.get(event) ?? new Set();
        listeners.set(event, set);
        const wrapped = handler as (payload: unknown) => void;
        set.add(wrapped);
        return () => {
          set.delete(wrapped);
        };
      },
      async emit(event, payload) {
        calls.emitted.push({ event, payload });
      },
    },
    dialogs: {
      async open(o) {
        calls.open.push(o);
        return script.openAnswers.length > 0 ? script.openAnswers.shift()! : null;
      },
      async save(o) {
        calls.save.push(o);
        return script.saveAnswers.length > 0 ? script.saveAnswers.shift()! : null;
      },
      async message(text) {
        calls.messages.push(text);
      },
    },
    stores: {
      async load(fileName, o) {
        const data = stores.get(fileName) ?? new Map(Object.entries(o.defaults));
        stores.set(fileName, data);
        const store: KeyValueStore = {
          async get<T>(key: string) {
            return data.get(key) as T | undefined;
          },
          async set(key, value) {
            data.set(key, value);
          },
          async save() {},
        };
        return store;
      },
    },
    notifications: {
      async isPermissionGranted() {
        return true;
      },
      async requestPermission() {
        return "granted";
      },
      async sendNotification(n) {
        calls.notifications.push(n);
      },
    },
    opener: {
      async revealItemInDir(path) {
        calls.revealed.push(path);
      },
      async openUrl(url) {
        calls.opened.push(url);
      },
    },
    process: {
      async exit() {},
      async relaunch() {},
    },
    app: {
      async getVersion() {
        return "0.0.0-test";
      },
      async getName() {
        return "Tessavolta";
      },
      async getIdentifier() {
        return "app.tessavolta.test";
      },
    },
    window: {
      async onCloseRequested() {
        return () => {};
      },
      async close() {},
      async destroy() {},
    },
    updater: {
      async check() {
        return null;
      },
    },
    localFileUrl(path) {
      return `http://127.0.0.1:0/file?path=${encodeURIComponent(path)}`;
    },
  };
  return platform;
}
