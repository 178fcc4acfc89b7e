import type { ReactNode } from "react";

export function SettingsCard({
  title,
  description,
  children,
}: {
  title: string;
  description?: string;
  children: ReactNode;
}) {
  return (
    <section className="max-w-[36rem] rounded-xl border border-border bg-surface p-4">
      <h3 className="font-semibold text-text">{title}</h3>
      {description ? <p className="mt-1 text-sm text-text-muted">{description}</p> : null}
      <div className="mt-3">{children}</div>
    </section>
  );
}
