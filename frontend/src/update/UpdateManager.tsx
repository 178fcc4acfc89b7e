import { useCallback, useEffect, useRef, useState } from "react";
import { useToast } from "../notices";
import { getPlatform, type AvailableUpdate, type Platform } from "../platform";
import { pick, useProjectStore } from "../store";
import {
  checkForUpdate,
  failureMessage,
  INSTALL_FAILED_MESSAGE,
  releaseUpdate,
  type UpdateCheckResult,
  type UpdateCheckSource,
  type UpdateOffer,
} from "./check";
import { putOffVersion, rememberPutOffVersion } from "./putOff";
import { advanceProgress, NO_PROGRESS_YET, type DownloadProgress } from "./progress";
import {
  UpdateAvailableDialog,
  UpdateBlockedDialog,
  UpdateProgressDialog,
  type UpdateBlockReason,
} from "./UpdateDialogs";

/** The event the application menu's "Check for Updates…" sends. */
export const UPDATE_MENU_REQUESTED = "update-menu-requested";

function nativePlatform(): Platform | null {
  try {
    return getPlatform();
  } catch {
    return null;
  }
}

/**
 * Checks for a newer version once at launch (quietly) and whenever the menu
 * asks (with a toast for every outcome), offers it, holds it back while an
 * export runs or work is unsaved, and installs it with progress and a
 * relaunch.
 */
export function UpdateManager() {
  const store = useProjectStore(
    pick("project", "hasUnsavedChanges", "isExportInProgress", "saveProject", "shouldBlockAppClose"),
  );
  const { pushToast } = useToast();
  const latest = useRef({ store, pushToast });
  latest.current = { store, pushToast };

  const [offer, setOffer] = useState<UpdateOffer | null>(null);
  const [blockReason, setBlockReason] = useState<UpdateBlockReason | null>(null);
  const [installingVersion, setInstallingVersion] = useState<string | null>(null);
  const [progress, setProgress] = useState<DownloadProgress | null>(null);
  const [saving, setSaving] = useState(false);

  // Platform resources and run-long memory that nothing draws.
  const pending = useRef<AvailableUpdate | null>(null);
  const installing = useRef(false);
  const live = useRef(false);

  const handleResult = useCallback((source: UpdateCheckSource, result: UpdateCheckResult) => {
    const toast = latest.current.pushToast;
    switch (result.status) {
      case "unavailable":
        return;
      case "error":
        if (source === "menu") toast({ kind: "error", message: result.message });
        return;
      case "upToDate":
        if (source === "menu") toast({ kind: "info", message: `You're up to date (v${result.currentVersion}).` });
        return;
      case "available": {
        const { handle, version, notes, date } = result;
        if (!handle) return;
        // An offer that nobody will act on gives its resources back at once.
        if (!live.current || installing.current || (source === "launch" && version === putOffVersion())) {
          void releaseUpdate(handle);
          return;
        }
        const replaced = pending.current;
        pending.current = handle;
        if (replaced && replaced !== handle) void releaseUpdate(replaced);
        setOffer({ version, notes, date });
        return;
      }
    }
  }, []);

  const runCheck = useCallback(
    async (source: UpdateCheckSource) => {
      const result = await checkForUpdate(nativePlatform());
      handleResult(source, result);
    },
    [handleResult],
  );

  useEffect(() => {
    live.current = true;
    const platform = nativePlatform();
    if (!platform) {
      return () => {
        live.current = false;
      };
    }
    let mounted = true;
    let unlisten: (() => void) | null = null;
    const timer = setTimeout(() => void runCheck("launch"), 0);
    platform.events
      .listen<null>(UPDATE_MENU_REQUESTED, () => void runCheck("menu"))
      .then(
        (stop) => {
          if (mounted) unlisten = stop;
          else stop();
        },
        () => {
          // Without the menu event only the launch check runs.
        },
      );
    return () => {
      mounted = false;
      live.current = false;
      clearTimeout(timer);
      unlisten?.();
    };
  }, [runCheck]);

  const install = useCallback(async () => {
    const handle = pending.current;
    if (!handle || installing.current) return;
    installing.current = true;
    setBlockReason(null);
    setInstallingVersion(handle.version);
    setOffer(null);
    setProgress(NO_PROGRESS_YET);
    try {
      await handle.downloadAndInstall((event) => setProgress((p) => advanceProgress(p ?? NO_PROGRESS_YET, event)));
      await releaseUpdate(handle);
      if (pending.current === handle) pending.current = null;
      await nativePlatform()?.process.relaunch();
    } catch (error) {
      setProgress(null);
      installing.current = false;
      latest.current.pushToast({ kind: "error", message: failureMessage(error, INSTALL_FAILED_MESSAGE) });
    }
  }, []);

  const later = () => {
    if (offer) rememberPutOffVersion(offer.version);
    setOffer(null);
    const handle = pending.current;
    pending.current = null;
    if (handle) void releaseUpdate(handle);
  };

  const updateNow = () => {
    const s = latest.current.store;
    const reason: UpdateBlockReason | null = s.isExportInProgress ? "export" : s.hasUnsavedChanges ? "unsaved" : null;
    if (reason) setBlockReason(reason);
    else void install();
  };

  const saveThenInstall = async () => {
    setSaving(true);
    try {
      await latest.current.store.saveProject();
    } catch {
      // The store reports its own failures; the dialog stays.
    } finally {
      setSaving(false);
    }
    if (!latest.current.store.shouldBlockAppClose()) {
      setBlockReason(null);
      void install();
    }
  };

  if (blockReason) {
    return (
      <UpdateBlockedDialog
        reason={blockReason}
        projectName={store.project?.name ?? null}
        saving={saving}
        onCancel={() => setBlockReason(null)}
        onDontSave={() => {
          setBlockReason(null);
          void install();
        }}
        onSave={() => void saveThenInstall()}
      />
    );
  }
  if (progress && installingVersion) {
    return <UpdateProgressDialog version={installingVersion} progress={progress} />;
  }
  if (offer) {
    return (
      <UpdateAvailableDialog version={offer.version} notes={offer.notes} onLater={later} onUpdateNow={updateNow} />
    );
  }
  return null;
}
