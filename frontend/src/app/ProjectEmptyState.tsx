import { pick, useProjectStore } from "../store";
import { AppLogo } from "./AppLogo";
import { RecentProjectsList } from "./RecentProjectsList";

export const LOGOTYPE_SRC = "/tessavolta-logotype.png";

export function ProjectEmptyState({ title }: { title: string }) {
  const store = useProjectStore(
    pick(
      "recentProjects",
      "deleteProjectFromDisk",
      "removeRecentProjectEntry",
      "requestOpenProjectAtPath",
      "revealProjectOnDisk",
    ),
  );
  return (
    <section
      aria-label="Project empty state"
      className="flex flex-col items-center gap-6 rounded-2xl border-2 border-dashed border-border px-6 py-10"
    >
      <AppLogo size={224} className="rounded-3xl" />
      <img src={LOGOTYPE_SRC} alt="Tessavolta" width={320} height={61} />
      {store.recentProjects.length === 0 ? (
        <div className="max-w-md text-center">
          <h2 className="text-lg font-semibold text-text">No project yet</h2>
          <p className="mt-1 text-sm text-text-muted">
            {title} will help you turn folders of audio and visuals into a music-synced slideshow. Create or open a
            project to get started.
          </p>
        </div>
      ) : null}
      <RecentProjectsList
        entries={store.recentProjects}
        onOpen={store.requestOpenProjectAtPath}
        onRemove={(path) => void store.removeRecentProjectEntry(path)}
        onDeleteFromDisk={store.deleteProjectFromDisk}
        onReveal={(path) => void store.revealProjectOnDisk(path)}
      />
    </section>
  );
}
