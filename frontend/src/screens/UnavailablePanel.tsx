/** Stands in for a workspace tab whose screen this build does not have yet. */
export function UnavailablePanel({ name }: { name: string }) {
  return (
    <section
      aria-label={`${name} (not available yet)`}
      className="flex min-h-64 flex-col items-center justify-center gap-2 rounded-xl border border-dashed border-border p-8 text-center"
    >
      <h2 className="text-lg font-semibold text-text">{name} is not available yet</h2>
      <p className="max-w-md text-sm text-text-muted">
        This part of the editor is not included in this build. Use the Export and Settings tabs meanwhile.
      </p>
    </section>
  );
}
