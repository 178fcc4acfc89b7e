import { useState } from "react";
import { pick, useProjectStore } from "../../store";
import { splitTagInput, withoutTag } from "./tagInput";

export interface TagEditorProps {
  assetId: string;
  tags: readonly string[];
  variant?: "default" | "compact";
}

export function TagEditor({ assetId, tags, variant = "default" }: TagEditorProps) {
  const { updateImageAssetTags } = useProjectStore(pick("updateImageAssetTags"));
  const [text, setText] = useState("");

  const commit = () => {
    const added = splitTagInput(text);
    if (added.length === 0) return;
    updateImageAssetTags(assetId, [...tags, ...added]);
    setText("");
  };

  const chips = tags.map((tag) => (
    <button
      key={tag}
      type="button"
      aria-label={`Remove tag ${tag}`}
      className="inline-flex items-center gap-1 rounded-full border border-border bg-surface-raised px-2 py-0.5 text-xs"
      onClick={() => updateImageAssetTags(assetId, withoutTag(tags, tag))}
    >
      {tag} <span aria-hidden="true">×</span>
    </button>
  ));
  const field = (
    <input
      type="text"
      aria-label="Clip tags"
      placeholder="Add tags"
      value={text}
      className={`rounded-md border border-border bg-surface px-2 py-1 text-xs text-text ${
        variant === "compact" ? "min-w-24 flex-1" : "w-full"
      }`}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          commit();
        }
      }}
      onBlur={commit}
    />
  );
  if (variant === "compact") {
    return (
      <div className="flex flex-wrap items-center gap-1">
        {chips}
        {field}
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-1">
      {chips.length > 0 ? <div className="flex flex-wrap gap-1">{chips}</div> : null}
      {field}
    </div>
  );
}
