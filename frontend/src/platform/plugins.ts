// The page's side of the host's plug-ins: file system, dialogs, stores,
// notifications, opener, process, app identity, window and updater, each a
// thin typed layer over the bridge's command calls. Paths, grants and
// signatures are checked natively; nothing here trusts the page.

import type {
  AppInfo,
  AppWindow,
  AvailableUpdate,
  CloseRequestedEvent,
  DialogFilter,
  Dialogs,
  DirEntry,
  DownloadEvent,
  FileInfo,
  FileSystem,
  KeyValueStore,
  Notifications,
  NotificationPermission,
  Opener,
  ProcessControl,
  ProgressChannel,
  Stores,
  Updater,
} from "./types";

/** What the plug-ins need of the bridge. */
export interface PluginBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen<T>(event: string, handler: (payload: T) => void): Promise<() => void>;
  createChannel<T>(): ProgressChannel<T>;
}

export interface PluginApis {
  fs: FileSystem;
  dialogs: Dialogs;
  stores: Stores;
  notifications: Notifications;
  opener: Opener;
  process: ProcessControl;
  app: AppInfo;
  window: AppWindow;
  updater: Updater;
}

/** The event the host sends when the user (or the menu's Quit) asks to close the window. */
export const WINDOW_CLOSE_REQUESTED = "window-close-requested";

interface RawFileInfo {
  size: number;
  mtime: number | null;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

interface RawUpdate {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string;
}

function filterArgs(filters: DialogFilter[] | undefined): DialogFilter[] | undefined {
  return filters?.map((filter) => ({ name: filter.name, extensions: [...filter.extensions] }));
}

// One command message may hold at most 16 MiB. A text is sent in parts of at
// most this many UTF-16 code units: even if every one were escaped as \uXXXX
// (six bytes) a part stays below the limit. The host writes the text when its
// last part arrives, at once, as it writes a text sent whole.
export const TEXT_PART_UNITS = 2 * 1024 * 1024;

/** `text` in parts of at most `units` code units, never splitting a surrogate pair. */
export function textParts(text: string, units: number = TEXT_PART_UNITS): string[] {
  const parts: string[] = [];
  for (let start = 0; start < text.length;) {
    let end = Math.min(start + units, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
    parts.push(text.slice(start, end));
    start = end;
  }
  return parts;
}

function createFileSystem(bridge: PluginBridge): FileSystem {
  // The parts of two writes of one path must not interleave, and a later
  // write must not land before an earlier one's last part: the writes of a
  // path wait for the one before.
  const writing = new Map<string, Promise<unknown>>();
  const write = (path: string, text: string) => {
    const parts = textParts(text);
    const run = (writing.get(path) ?? Promise.resolve())
      .catch(() => undefined)
      .then(async () => {
        if (parts.length <= 1) {
          await bridge.invoke("fs:write_text_file", { path, text });
          return;
        }
        for (const [i, part] of parts.entries()) {
          const which = i === 0 ? "start" : i === parts.length - 1 ? "end" : "middle";
          await bridge.invoke("fs:write_text_file", { path, text: part, part: which });
        }
      });
    writing.set(path, run);
    void run.finally(() => {
      if (writing.get(path) === run) writing.delete(path);
    });
    return run;
  };
  return {
    readDir: async (path) => (await bridge.invoke("fs:read_dir", { path })) as DirEntry[],
    stat: async (path) => {
      const raw = (await bridge.invoke("fs:stat", { path })) as RawFileInfo;
      const info: FileInfo = {
        size: raw.size,
        mtime: raw.mtime === null ? null : new Date(raw.mtime),
        isFile: raw.isFile,
        isDirectory: raw.isDirectory,
        isSymlink: raw.isSymlink,
      };
      return info;
    },
    exists: async (path) => (await bridge.invoke("fs:exists", { path })) === true,
    copyFile: async (from, to) => {
      await bridge.invoke("fs:copy_file", { fromPath: from, toPath: to });
    },
    mkdir: async (path, options) => {
      await bridge.invoke("fs:mkdir", { path, recursive: options?.recursive ?? false });
    },
    remove: async (path, options) => {
      await bridge.invoke("fs:remove", { path, recursive: options?.recursive ?? false });
    },
    readTextFile: async (path) => (await bridge.invoke("fs:read_text_file", { path })) as string,
    writeTextFile: async (path, text) => {
      await write(path, text);
    },
  };
}

function createDialogs(bridge: PluginBridge): Dialogs {
  return {
    open: async (options) =>
      (await bridge.invoke("dialog:open", {
        title: options.title,
        directory: options.directory ?? false,
        multiple: options.multiple ?? false,
        defaultPath: options.defaultPath,
        filters: filterArgs(options.filters),
      })) as string | string[] | null,
    save: async (options) =>
      (await bridge.invoke("dialog:save", {
        title: options.title,
        defaultPath: options.defaultPath,
        filters: filterArgs(options.filters),
      })) as string | null,
    message: async (text, options) => {
      await bridge.invoke("dialog:message", { message: text, title: options?.title, kind: options?.kind ?? "info" });
    },
  };
}

function createStores(bridge: PluginBridge): Stores {
  return {
    load: async (fileName, options) => {
      await bridge.invoke("store:load", { name: fileName, defaults: options.defaults, autoSave: options.autoSave });
      const store: KeyValueStore = {
        get: async <T>(key: string) => {
          const found = (await bridge.invoke("store:get", { name: fileName, key })) as {
            exists: boolean;
            value: unknown;
          };
          return found.exists ? (found.value as T) : undefined;
        },
        set: async (key, value) => {
          await bridge.invoke("store:set", { name: fileName, key, value: value === undefined ? null : value });
        },
        save: async () => {
          await bridge.invoke("store:save", { name: fileName });
        },
      };
      return store;
    },
  };
}

function createNotifications(bridge: PluginBridge): Notifications {
  return {
    isPermissionGranted: async () => (await bridge.invoke("notification:is_permission_granted")) === true,
    requestPermission: async () =>
      ((await bridge.invoke("notification:request_permission")) === "granted"
        ? "granted"
        : "denied") as NotificationPermission,
    sendNotification: async ({ title, body }) => {
      await bridge.invoke("notification:notify", { title, body: body ?? "" });
    },
  };
}

function createOpener(bridge: PluginBridge): Opener {
  return {
    revealItemInDir: async (path) => {
      await bridge.invoke("opener:reveal_item_in_dir", { paths: [path] });
    },
    openUrl: async (url) => {
      await bridge.invoke("opener:open_url", { url });
    },
  };
}

function createProcessControl(bridge: PluginBridge): ProcessControl {
  return {
    exit: async (code = 0) => {
      await bridge.invoke("process:exit", { code });
    },
    // Resolves only if the restart failed; otherwise this page goes away.
    relaunch: async () => {
      await bridge.invoke("process:restart");
    },
  };
}

function createAppInfo(bridge: PluginBridge): AppInfo {
  return {
    getVersion: async () => (await bridge.invoke("app:version")) as string,
    getName: async () => (await bridge.invoke("app:name")) as string,
    getIdentifier: async () => (await bridge.invoke("app:identifier")) as string,
  };
}

type CloseHandler = (event: CloseRequestedEvent) => void | Promise<void>;

// Every close request runs the page's handlers in the order they were added;
// the window is destroyed unless one of them prevented it. A handler that
// fails keeps the window open: closing on a failed guard could lose work.
function createAppWindow(bridge: PluginBridge): AppWindow {
  const handlers: CloseHandler[] = [];

  async function onCloseRequest(): Promise<void> {
    let prevented = false;
    const event: CloseRequestedEvent = {
      preventDefault: () => {
        prevented = true;
      },
    };
    try {
      for (const handler of [...handlers]) {
        await handler(event);
      }
    } catch (error) {
      console.error("A close-request handler failed; the window stays open.", error);
      return;
    }
    if (!prevented) {
      await bridge.invoke("window:destroy");
    }
  }

  // Listen from the start, so that a close request with no handler closes.
  bridge
    .listen<null>(WINDOW_CLOSE_REQUESTED, () => {
      void onCloseRequest().catch((error: unknown) => console.error("The window could not be closed.", error));
    })
    .catch((error: unknown) => console.error("Close requests cannot be received.", error));

  return {
    onCloseRequested: async (handler) => {
      handlers.push(handler);
      return () => {
        const at = handlers.indexOf(handler);
        if (at >= 0) handlers.splice(at, 1);
      };
    },
    close: async () => {
      await bridge.invoke("window:close");
    },
    destroy: async () => {
      await bridge.invoke("window:destroy");
    },
  };
}

function createUpdater(bridge: PluginBridge): Updater {
  return {
    check: async () => {
      const raw = (await bridge.invoke("updater:check")) as RawUpdate | null;
      if (raw === null) return null;
      const update: AvailableUpdate = {
        version: raw.version,
        currentVersion: raw.currentVersion,
        date: raw.date ?? undefined,
        body: raw.body,
        downloadAndInstall: async (onEvent) => {
          const channel = bridge.createChannel<DownloadEvent>();
          channel.onmessage = (event) => onEvent?.(event);
          await bridge.invoke("updater:download_and_install", { rid: raw.rid, onEvent: channel });
        },
        close: async () => {
          await bridge.invoke("resources:close", { rid: raw.rid });
        },
      };
      return update;
    },
  };
}

/** The plug-in members of `Platform`, over one bridge. */
export function createPluginApis(bridge: PluginBridge): PluginApis {
  return {
    fs: createFileSystem(bridge),
    dialogs: createDialogs(bridge),
    stores: createStores(bridge),
    notifications: createNotifications(bridge),
    opener: createOpener(bridge),
    process: createProcessControl(bridge),
    app: createAppInfo(bridge),
    window: createAppWindow(bridge),
    updater: createUpdater(bridge),
  };
}
