import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { randomId } from "../project/ids";
import type { IdGenerator } from "../project/types";
import type { NoticeKind } from "./eventLog";
import { useOptionalEventLog } from "./EventLogProvider";

export interface Toast {
  id: string;
  kind: NoticeKind;
  message: string;
  /** Toasts of one activity (an export run's results) that leave together. */
  group?: string;
}

export interface ToastInput {
  kind: NoticeKind;
  message: string;
  group?: string;
}

export interface ToastValue {
  /** Oldest first. */
  toasts: Toast[];
  pushToast: (toast: ToastInput) => void;
  dismissToast: (id: string) => void;
  dismissToastGroup: (group: string) => void;
}

const ToastContext = createContext<ToastValue | null>(null);

export interface ToastProviderProps {
  children?: ReactNode;
  newId?: IdGenerator;
}

/** Toasts stay until dismissed; each is also written to the event log when one is mounted. */
export function ToastProvider({ children, newId = randomId }: ToastProviderProps) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const appendEvent = useOptionalEventLog()?.appendEvent;

  const pushToast = useCallback(
    ({ kind, message, group }: ToastInput) => {
      appendEvent?.({ kind, message });
      const id = newId();
      setToasts((current) => [...current, group === undefined ? { id, kind, message } : { id, kind, message, group }]);
    },
    [appendEvent, newId],
  );

  const dismissToast = useCallback((id: string) => {
    setToasts((current) => current.filter((toast) => toast.id !== id));
  }, []);

  const dismissToastGroup = useCallback((group: string) => {
    setToasts((current) => current.filter((toast) => toast.group !== group));
  }, []);

  const value = useMemo(
    () => ({ toasts, pushToast, dismissToast, dismissToastGroup }),
    [toasts, pushToast, dismissToast, dismissToastGroup],
  );
  return <ToastContext.Provider value={value}>{children}</ToastContext.Provider>;
}

export function useToast(): ToastValue {
  const value = useContext(ToastContext);
  if (!value) throw new Error("useToast must be used within ToastProvider");
  return value;
}
