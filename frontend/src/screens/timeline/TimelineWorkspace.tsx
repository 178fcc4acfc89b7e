import { useCallback, useEffect, useRef, useState } from "react";
import { takesPlainKeys, useKeyboardHistoryStep } from "../../app/useUndoShortcuts";
import type { AfterRemoveVisualMode } from "../../controls";
import type { ImageClip, Project, SongClip } from "../../project/types";
import { pick, useProjectStore } from "../../store";
import { assetIndexOf, clipLabel, findAsset, type TimelineOp, type TrackKind } from "../../timeline";
import { ClipBehaviorEditor } from "../inspector/ClipBehaviorEditor";
import {
  inspectorOperations,
  needsPauseMusicConfirmation,
  type InspectorDraft,
  type SaveOptions,
} from "../inspector/draft";
import { PauseMusicRebalanceDialog } from "../library/PauseMusicRebalanceDialog";
import { ConfirmRippleDeleteDialog } from "./ConfirmRippleDeleteDialog";
import { SongClipEditor } from "./SongClipEditor";
import { songSaveOperations } from "./songDraft";
import { TimelineEditor } from "./TimelineEditor";
import { TimelinePreviewPanel } from "./TimelinePreviewPanel";
import type { TimelineEditMode } from "./TimelineToolbar";

export interface TimelineWorkspaceProps {
  project: Project;
}

type Selected = { track: TrackKind; clip: ImageClip | SongClip };

function resolveSelection(project: Project, clipId: string | null): Selected | null {
  if (clipId === null) return null;
  const image = project.timeline.imageClips.find((clip) => clip.id === clipId);
  if (image) return { track: "image", clip: image };
  const song = project.timeline.songClips.find((clip) => clip.id === clipId);
  return song ? { track: "song", clip: song } : null;
}

export function TimelineWorkspace({ project }: TimelineWorkspaceProps) {
  const store = useProjectStore(
    pick("canUndo", "canRedo", "undo", "redo", "applyTimelineOp", "applyMasterVolumeChange", "updatePreviewSettings"),
  );
  const [selectedClipId, setSelectedClipId] = useState<string | null>(null);
  const [editMode, setEditMode] = useState<TimelineEditMode | null>(null);
  const [playheadMs, setPlayheadMs] = useState(0);
  const [isPlaying, setPlaying] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pendingDeleteId, setPendingDeleteId] = useState<string | null>(null);
  const defaultDeleteMode = project.clipRemovalSettings.defaultImageDeleteAvMode;
  const [deleteMode, setDeleteMode] = useState<AfterRemoveVisualMode>(defaultDeleteMode);
  const [pendingPauseMusic, setPendingPauseMusic] = useState<{
    draft: InspectorDraft;
    options: SaveOptions | undefined;
  } | null>(null);

  const selected = resolveSelection(project, selectedClipId);
  const latest = useRef({ project, selected, editMode, store, isPlaying });
  latest.current = { project, selected, editMode, store, isPlaying };

  /** Applies operations in order; the first refusal stops the rest and shows its reason. */
  const applyOps = useCallback((ops: ReadonlyArray<TimelineOp>): boolean => {
    for (const op of ops) {
      const result = latest.current.store.applyTimelineOp(op);
      if (!result.ok) {
        setError(result.reason);
        return false;
      }
    }
    setError(null);
    return true;
  }, []);

  const changeEditMode = (mode: TimelineEditMode | null) => {
    setEditMode(mode);
    setSelectedClipId(null);
    setPendingPauseMusic(null);
  };

  const deleteAtOnce = useCallback(
    (target: Selected) => {
      const p = latest.current.project;
      const linkAv = target.track === "song" || p.clipRemovalSettings.defaultImageDeleteAvMode === "stretch";
      applyOps([{ type: "ripple_delete_clip", clipId: target.clip.id, linkAv }]);
      setSelectedClipId(null);
    },
    [applyOps],
  );

  const requestDelete = useCallback(() => {
    const { selected: target, editMode: mode, project: p } = latest.current;
    if (!target) return;
    if (mode === "select") {
      deleteAtOnce(target);
      return;
    }
    setDeleteMode(p.clipRemovalSettings.defaultImageDeleteAvMode);
    setPendingDeleteId(target.clip.id);
  }, [deleteAtOnce]);

  // Space plays and pauses; Delete and Backspace remove the selected clip. Never while typing.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (takesPlainKeys(event.target)) return;
      if (event.code === "Space") {
        event.preventDefault();
        setPlaying(!latest.current.isPlaying);
        return;
      }
      if ((event.key === "Delete" || event.key === "Backspace") && latest.current.selected) {
        event.preventDefault();
        requestDelete();
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [requestDelete]);

  useKeyboardHistoryStep(() => setError(null));

  const pendingDelete = resolveSelection(project, pendingDeleteId);
  const assets = assetIndexOf(project.library);

  const saveVisual = (clip: ImageClip, draft: InspectorDraft, options: SaveOptions | undefined) => {
    const ok = applyOps(inspectorOperations(clip, findAsset(project.library, clip.assetId), draft, options));
    if (ok) {
      setSelectedClipId(null);
      setPendingPauseMusic(null);
    }
  };

  const inspector = (() => {
    if (editMode !== "edit" || !selected) return null;
    const asset = findAsset(project.library, selected.clip.assetId);
    if (selected.track === "song") {
      const clip = selected.clip as SongClip;
      return (
        <SongClipEditor
          key={clip.id}
          clip={clip}
          asset={asset}
          onCancel={() => setSelectedClipId(null)}
          onSave={(draft) => {
            if (applyOps(songSaveOperations(clip, asset, draft))) setSelectedClipId(null);
          }}
        />
      );
    }
    const clip = selected.clip as ImageClip;
    return (
      <ClipBehaviorEditor
        key={clip.id}
        clip={clip}
        asset={asset}
        maxLongEdgePx={project.previewSettings.maxLongEdgePx}
        durationEditable={project.timelineSettings.visualLayoutMode === "fixed_duration" && asset?.kind === "image"}
        onCancel={() => {
          setSelectedClipId(null);
          setPendingPauseMusic(null);
        }}
        onSave={(draft, options) => {
          if (needsPauseMusicConfirmation(clip, asset, draft)) setPendingPauseMusic({ draft, options });
          else saveVisual(clip, draft, options);
        }}
      />
    );
  })();

  return (
    // The workspace fills its tab and scrolls itself, so that the preview's room is measured against what it shows.
    <div role="region" aria-label="Timeline workspace" className="flex h-full min-h-0 flex-col gap-2 overflow-y-auto">
      {error ? (
        <div role="alert" className="rounded-lg border border-red-500/60 bg-red-500/10 px-3 py-2 text-sm text-red-300">
          {error}
        </div>
      ) : null}
      <TimelinePreviewPanel
        project={project}
        playheadMs={playheadMs}
        onPlayheadChange={setPlayheadMs}
        isPlaying={isPlaying}
        onPlayingChange={setPlaying}
      />
      <TimelineEditor
        project={project}
        playheadMs={playheadMs}
        onPlayheadChange={setPlayheadMs}
        selectedClipId={selected ? selected.clip.id : null}
        onSelectClip={setSelectedClipId}
        onApplyOp={(op) => applyOps([op])}
        onTimelineZoomChange={(index) => store.updatePreviewSettings({ timelineZoomIndex: index })}
        editMode={editMode}
        onEditModeChange={changeEditMode}
        onSplitClip={(clipId, atMs) => applyOps([{ type: "split_clip", clipId, splitAtMs: atMs }])}
        onDeleteSelected={requestDelete}
        canUndo={store.canUndo}
        canRedo={store.canRedo}
        onUndo={() => {
          store.undo();
          setError(null);
        }}
        onRedo={() => {
          store.redo();
          setError(null);
        }}
        onMasterVolumeChange={store.applyMasterVolumeChange}
        isPlaying={isPlaying}
      />
      {inspector}
      {pendingPauseMusic && selected?.track === "image" ? (
        <PauseMusicRebalanceDialog
          onConfirm={() => saveVisual(selected.clip as ImageClip, pendingPauseMusic.draft, pendingPauseMusic.options)}
          onCancel={() => setPendingPauseMusic(null)}
        />
      ) : null}
      {pendingDelete ? (
        <ConfirmRippleDeleteDialog
          clipLabel={clipLabel(pendingDelete.clip, assets)}
          imageDeleteMode={pendingDelete.track === "image" ? deleteMode : null}
          onImageDeleteModeChange={setDeleteMode}
          onConfirm={() => {
            const linkAv = pendingDelete.track === "song" || deleteMode === "stretch";
            applyOps([{ type: "ripple_delete_clip", clipId: pendingDelete.clip.id, linkAv }]);
            setSelectedClipId(null);
            setPendingDeleteId(null);
          }}
          onCancel={() => {
            setPendingDeleteId(null);
            setDeleteMode(defaultDeleteMode);
          }}
        />
      ) : null}
    </div>
  );
}
