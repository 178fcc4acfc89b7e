export function SelectModeSwitch({ on, onChange }: { on: boolean; onChange: (on: boolean) => void }) {
  return (
    <div className="flex items-center gap-2 text-sm">
      <span>Select</span>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-label="Select clips"
        onClick={() => onChange(!on)}
        className={`inline-flex h-5 w-9 items-center rounded-full p-0.5 ${on ? "bg-primary" : "bg-border"}`}
      >
        <span className={`h-4 w-4 rounded-full bg-white transition-transform ${on ? "translate-x-4" : ""}`} />
      </button>
    </div>
  );
}
