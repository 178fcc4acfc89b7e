import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { AfterRemoveVisualMode } from "../../controls";
import { useKeyboardHistoryStep } from "../../app/useUndoShortcuts";
import { AddMediaDialog, collectLibraryNotices, type AddMediaSelection } from "../../media";
import { useToast } from "../../notices";
import type { ImageClip, MediaAsset, Project, SongClip } from "../../project/types";
import { pick, useProjectStore } from "../../store";
import { useDismissedNotices } from "./dismissedNotices";
import { TIMELINE_UNDO_TOOLTIP as UNDO_SCOPE_TOOLTIP } from "../timeline/TimelineToolbar";
import { assetsById } from "../../timeline/order";
import type { TimelineOp } from "../../timeline/ops/types";
import { ClipBehaviorEditor } from "../inspector/ClipBehaviorEditor";
import {
  inspectorOperations,
  needsPauseMusicConfirmation,
  type InspectorDraft,
  type SaveOptions,
} from "../inspector/draft";
import { ConfirmMediaRemovalDialog } from "./ConfirmMediaRemovalDialog";
import { DeleteSelectedBar } from "./DeleteSelectedBar";
import { LibraryViewSwitch } from "./LibraryViewSwitch";
import { libraryViewInfo } from "./libraryViews";
import { MediaImportProgress } from "./MediaImportProgress";
import { MediaTabToolbar } from "./MediaTabToolbar";
import { MediaWarningsBanner } from "./MediaWarningsBanner";
import { MoveToPositionDialog } from "./MoveToPositionDialog";
import { PauseMusicRebalanceDialog } from "./PauseMusicRebalanceDialog";
import { removalOrder, type RemovalItem } from "./removalTexts";
import { SelectModeSwitch } from "./SelectModeSwitch";
import { SongClipItem, type SongClipActions } from "./SongClipItem";
import { SortableClipList, type StartDrag } from "./SortableClipList";
import { ConfirmSortDialog, SortButtons, type SortRequest } from "./SortButtons";
import { UndoRedoGroup } from "./UndoRedoGroup";
import { useSongPreview } from "./useSongPreview";
import { VisualClipItem, type VisualClipActions } from "./VisualClipItem";

export type MediaTabMode = "visuals" | "audio";

const HEADERS: Record<MediaTabMode, { title: string; description: string }> = {
  visuals: {
    title: "Visuals",
    description:
      "Add stills (.jpg, .jpeg, .png) and videos (.webm, .mkv, .ogv, .ogg, .mp4, .mov) from a folder or specific files.",
  },
  audio: {
    title: "Audio",
    description: "Add audio from a folder or specific files. Supported formats include .mp3, .wav, .m4a, and .mp4.",
  },
};

interface PendingRemoval {
  clipIds: string[];
  fromSelection: boolean;
  mode: AfterRemoveVisualMode;
  deleteCopiedFile: boolean;
}

/** The duration of a clip may be edited in the inspector only for photos laid out by fixed durations. */
export function isDurationEditable(project: Project, asset: MediaAsset | undefined): boolean {
  return project.timelineSettings.visualLayoutMode === "fixed_duration" && asset?.kind === "image";
}

export function MediaLibraryTab({ project, mode }: { project: Project; mode: MediaTabMode }) {
  const store = useProjectStore(
    pick(
      "mediaImport",
      "canUndo",
      "canRedo",
      "undo",
      "redo",
      "applyTimelineOp",
      "importMedia",
      "pickMediaFiles",
      "pickMediaFolder",
      "removeMediaClipFromTabs",
      "updatePreviewSettings",
    ),
  );
  const { pushToast } = useToast();
  const songPreview = useSongPreview();
  const header = HEADERS[mode];
  const isVisuals = mode === "visuals";
  const timeline = project.timeline;
  const assets = useMemo(() => assetsById(project.library), [project.library]);
  const view = isVisuals ? project.previewSettings.visualsLibraryView : project.previewSettings.audioLibraryView;
  const info = libraryViewInfo(view);
  const clips: readonly (ImageClip | SongClip)[] = isVisuals ? timeline.imageClips : timeline.songClips;

  const [adding, setAdding] = useState(false);
  const [refusal, setRefusal] = useState<string | null>(null);
  const [inspectedId, setInspectedId] = useState<string | null>(null);
  const [pendingSave, setPendingSave] = useState<{ draft: InspectorDraft; options: SaveOptions | undefined } | null>(
    null,
  );
  const [selectMode, setSelectMode] = useState(false);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [removal, setRemoval] = useState<PendingRemoval | null>(null);
  const [removing, setRemoving] = useState(false);
  const [pendingSort, setPendingSort] = useState<SortRequest | null>(null);
  const [movingId, setMovingId] = useState<string | null>(null);
  const [dismissedNotices, setDismissedNotices] = useDismissedNotices(project.id);
  const [scrollRoot, setScrollRoot] = useState<HTMLElement | null>(null);
  const [scrolled, setScrolled] = useState(false);

  const notices = useMemo(() => collectLibraryNotices(project), [project]);

  // Callbacks handed to memoised rows read the latest values through this ref, so they never change.
  const latest = useRef({ store, project, clips, songPreview });
  useEffect(() => {
    latest.current = { store, project, clips, songPreview };
  });

  const applyOp = useCallback((op: TimelineOp): boolean => {
    const result = latest.current.store.applyTimelineOp(op);
    setRefusal(result.ok ? null : result.reason);
    return result.ok;
  }, []);

  const reorder = useCallback(
    (clipId: string, toIndex: number) => applyOp({ type: "reorder_clip", clipId, toIndex }),
    [applyOp],
  );

  const openRemoval = useCallback((clipIds: string[], fromSelection: boolean) => {
    const settings = latest.current.project.clipRemovalSettings;
    setRemoval({
      clipIds,
      fromSelection,
      mode: settings.defaultImageDeleteAvMode,
      deleteCopiedFile: settings.defaultDeleteCopiedMediaFile,
    });
  }, []);

  const toggleSelected = useCallback((clipId: string) => {
    setSelected((current) => {
      const next = new Set(current);
      if (next.has(clipId)) next.delete(clipId);
      else next.add(clipId);
      return next;
    });
  }, []);

  const visualActions: VisualClipActions = useMemo(
    () => ({
      open: (clipId) => setInspectedId(clipId),
      toggle: toggleSelected,
      remove: (clipId) => openRemoval([clipId], false),
      moveToPosition: (clipId) => setMovingId(clipId),
    }),
    [toggleSelected, openRemoval],
  );

  const songActions: SongClipActions = useMemo(
    () => ({
      togglePlay: (clipId) => {
        const { project: p, songPreview: preview } = latest.current;
        if (preview.playingClipId === clipId) {
          preview.stop();
          return;
        }
        preview.stop();
        const clip = p.timeline.songClips.find((c) => c.id === clipId);
        const asset = clip ? p.library.find((a) => a.id === clip.assetId) : undefined;
        if (clip && asset) preview.play(clipId, asset.path, clip.audioParams?.gain ?? 1);
      },
      setVolume: (clipId, percent) => {
        const gain = percent / 100;
        const ok = applyOp({ type: "set_song_gain", clipId, gain });
        const preview = latest.current.songPreview;
        if (ok && preview.playingClipId === clipId) preview.setVolume(gain);
      },
      toggle: toggleSelected,
      remove: (clipId) => openRemoval([clipId], false),
    }),
    [applyOp, toggleSelected, openRemoval],
  );

  const setSelectModeOn = (on: boolean) => {
    setSelectMode(on);
    if (!on) setSelected(new Set());
  };

  const importSelection = (selection: AddMediaSelection) => {
    setAdding(false);
    void store.importMedia({ ...selection, target: mode });
  };

  const removalItems = (ids: readonly string[]): RemovalItem[] =>
    ids.map((clipId) => {
      const clip = clips.find((c) => c.id === clipId);
      const assetId = clip?.assetId ?? clipId;
      return { clipId, assetId, asset: assets.get(assetId) };
    });

  const confirmRemoval = async () => {
    if (!removal) return;
    const items = removalItems(removal.clipIds);
    const anyCopy = items.some((i) => i.asset?.storage === "project_copy");
    const linkAv = isVisuals && removal.mode === "stretch";
    const deleteCopied = anyCopy ? removal.deleteCopiedFile : false;
    const couldUndo = store.canUndo;
    setRemoving(true);
    try {
      for (const clipId of removalOrder(
        removal.clipIds,
        clips.map((c) => c.id),
      )) {
        if (songPreview.playingClipId === clipId) songPreview.stop();
        const result = await latest.current.store.removeMediaClipFromTabs(clipId, linkAv, deleteCopied);
        if (!result.ok) {
          setRefusal(result.reason);
          setRemoval(null);
          return;
        }
      }
    } finally {
      setRemoving(false);
    }
    setRefusal(null);
    setRemoval(null);
    setSelected(new Set());
    if (removal.fromSelection) setSelectMode(false);
    if (couldUndo) {
      pushToast({
        kind: "info",
        message: "Undo history was cleared because removing clips from the library cannot be undone.",
      });
    }
  };

  const inspectedClip = isVisuals ? timeline.imageClips.find((c) => c.id === inspectedId) : undefined;
  const inspectedAsset = inspectedClip ? assets.get(inspectedClip.assetId) : undefined;

  const finishSave = (draft: InspectorDraft, options: SaveOptions | undefined) => {
    if (!inspectedClip) return;
    for (const op of inspectorOperations(inspectedClip, inspectedAsset, draft, options)) {
      if (!applyOp(op)) {
        setPendingSave(null);
        return;
      }
    }
    setPendingSave(null);
    setInspectedId(null);
  };

  const saveInspector = (draft: InspectorDraft, options: SaveOptions | undefined) => {
    if (!inspectedClip) return;
    if (needsPauseMusicConfirmation(inspectedClip, inspectedAsset, draft)) setPendingSave({ draft, options });
    else finishSave(draft, options);
  };

  useKeyboardHistoryStep(() => setRefusal(null));

  const undoRedo = (
    <UndoRedoGroup
      canUndo={store.canUndo}
      canRedo={store.canRedo}
      onUndo={() => {
        store.undo();
        setRefusal(null);
      }}
      onRedo={() => {
        store.redo();
        setRefusal(null);
      }}
      label={isVisuals ? "Visuals undo and redo" : "Audio undo and redo"}
      tooltip={UNDO_SCOPE_TOOLTIP}
    />
  );
  const viewSwitch = (
    <LibraryViewSwitch
      value={view}
      label={isVisuals ? "Visuals library view" : "Audio library view"}
      onChange={(next) =>
        store.updatePreviewSettings(isVisuals ? { visualsLibraryView: next } : { audioLibraryView: next })
      }
    />
  );

  // A list row, or (without `startDrag`) the still copy that follows the pointer while it is dragged.
  const renderVisual = (clip: ImageClip, index: number, startDrag: StartDrag | null) => (
    <VisualClipItem
      clip={clip}
      asset={assets.get(clip.assetId)}
      index={index}
      view={view}
      selectMode={startDrag ? selectMode : false}
      selected={startDrag ? selected.has(clip.id) : false}
      scrollRoot={startDrag ? scrollRoot : null}
      actions={visualActions}
      startDrag={startDrag ?? noDrag}
      preview={startDrag === null}
    />
  );
  const renderSong = (clip: SongClip, index: number, startDrag: StartDrag | null) => (
    <SongClipItem
      clip={clip}
      asset={assets.get(clip.assetId)}
      index={index}
      view={view}
      selectMode={startDrag ? selectMode : false}
      selected={startDrag ? selected.has(clip.id) : false}
      playing={startDrag ? songPreview.playingClipId === clip.id : false}
      actions={songActions}
      startDrag={startDrag ?? noDrag}
      preview={startDrag === null}
    />
  );

  const selectedCount = [...selected].filter((id) => clips.some((c) => c.id === id)).length;
  const movingClip = movingId ? timeline.imageClips.find((c) => c.id === movingId) : undefined;

  // The toolbar stands above the scrolling area rather than stuck inside it:
  // without a GPU every scrolled frame repaints the whole scrolling area, so
  // keeping the toolbar out of it spares its share of each frame.
  return (
    <div className="flex h-full min-h-0 flex-col">
      <MediaTabToolbar
        title={header.title}
        description={header.description}
        addDisabled={store.mediaImport.phase !== "idle"}
        onAdd={() => setAdding(true)}
        clipCount={clips.length}
        scrolled={scrolled}
        controls={
          <>
            <SelectModeSwitch on={selectMode} onChange={setSelectModeOn} />
            {undoRedo}
            {isVisuals ? <SortButtons disabled={clips.length <= 1 || selectMode} onSort={setPendingSort} /> : null}
            {viewSwitch}
          </>
        }
      />
      <section
        ref={setScrollRoot}
        aria-label="Media import"
        className="min-h-0 flex-1 overflow-auto"
        onScroll={(e) => setScrolled(e.currentTarget.scrollTop > 0)}
      >
        <div className="flex flex-col gap-3 pt-3">
          <MediaImportProgress state={store.mediaImport} />
          <MediaWarningsBanner notices={notices} dismissedKey={dismissedNotices} onDismiss={setDismissedNotices} />
          {refusal !== null ? (
            <div role="alert" className="rounded-lg border border-red-500/60 bg-red-500/10 p-3 text-sm text-red-200">
              {refusal}
            </div>
          ) : null}
          {selectMode ? (
            <DeleteSelectedBar
              count={selectedCount}
              onDelete={() =>
                openRemoval(
                  [...selected].filter((id) => clips.some((c) => c.id === id)),
                  true,
                )
              }
            />
          ) : null}
          {isVisuals ? (
            <SortableClipList
              items={timeline.imageClips}
              view={view}
              label="Visual clips"
              selectedIds={selected}
              emptyMessage="No photo clips in the timeline yet."
              onReorder={reorder}
              renderItem={(clip, { index, startDrag }) => renderVisual(clip, index, startDrag)}
              renderDragPreview={(clip, index) => renderVisual(clip, index, null)}
            />
          ) : (
            <SortableClipList
              items={timeline.songClips}
              view={view}
              label="Song clips"
              selectedIds={selected}
              emptyMessage="No audio clips in the timeline yet."
              onReorder={reorder}
              renderItem={(clip, { index, startDrag }) => renderSong(clip, index, startDrag)}
              renderDragPreview={(clip, index) => renderSong(clip, index, null)}
            />
          )}
        </div>

        {adding ? (
          <AddMediaDialog
            target={mode}
            label="Add media"
            defaultStorage={project.clipRemovalSettings.defaultMediaImportStorage}
            onPickFolder={store.pickMediaFolder}
            onPickFiles={() => store.pickMediaFiles(mode)}
            onImport={importSelection}
            onCancel={() => setAdding(false)}
          />
        ) : null}
        {removal ? (
          <ConfirmMediaRemovalDialog
            track={isVisuals ? "visual" : "song"}
            items={removalItems(removal.clipIds)}
            mode={removal.mode}
            deleteCopiedFile={removal.deleteCopiedFile}
            busy={removing}
            onModeChange={(m) => setRemoval({ ...removal, mode: m })}
            onDeleteCopiedFileChange={(v) => setRemoval({ ...removal, deleteCopiedFile: v })}
            onConfirm={() => void confirmRemoval()}
            onCancel={() => setRemoval(null)}
          />
        ) : null}
        {pendingSort ? (
          <ConfirmSortDialog
            sort={pendingSort}
            onCancel={() => setPendingSort(null)}
            onConfirm={() => {
              applyOp({ type: "sort_image_clips", ...pendingSort });
              setPendingSort(null);
            }}
          />
        ) : null}
        {movingClip ? (
          <MoveToPositionDialog
            clips={timeline.imageClips}
            assets={assets}
            movingClipId={movingClip.id}
            thumbnailLongEdgePx={info.thumbnailLongEdgePx}
            onCancel={() => setMovingId(null)}
            onMove={(toIndex) => {
              reorder(movingClip.id, toIndex);
              setMovingId(null);
            }}
          />
        ) : null}
        {inspectedClip ? (
          <ClipBehaviorEditor
            clip={inspectedClip}
            asset={inspectedAsset}
            maxLongEdgePx={project.previewSettings.maxLongEdgePx}
            durationEditable={isDurationEditable(project, inspectedAsset)}
            onCancel={() => setInspectedId(null)}
            onSave={saveInspector}
          />
        ) : null}
        {pendingSave ? (
          <PauseMusicRebalanceDialog
            onConfirm={() => finishSave(pendingSave.draft, pendingSave.options)}
            onCancel={() => setPendingSave(null)}
          />
        ) : null}
      </section>
    </div>
  );
}

const noDrag = () => undefined;
