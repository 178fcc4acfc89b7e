// Reading and writing the project file text.
import type { z } from "zod";
import { systemClock, timestampOf } from "./ids";
import { prepareProjectValue } from "./migration";
import { projectSchema } from "./schema";
import type { Clock, Project, ProjectStoreError } from "./types";

export const PROJECT_FILE_EXTENSION = ".slideshow.json";

export const CORRUPT_JSON_MESSAGE = "The project file is not valid JSON. It may be corrupted or incomplete.";

export type ParseProjectResult = { ok: true; project: Project } | { ok: false; error: ProjectStoreError };

/** Every issue as "path: message", joined by "; "; "root" names the whole value. */
export function formatProjectSchemaIssues(issues: ReadonlyArray<z.core.$ZodIssue>): string {
  return issues
    .map((issue) => `${issue.path.length === 0 ? "root" : issue.path.map(String).join(".")}: ${issue.message}`)
    .join("; ");
}

export function invalidSchemaMessage(issues: ReadonlyArray<z.core.$ZodIssue>): string {
  return `The project file does not match the expected schema (${formatProjectSchemaIssues(issues)}).`;
}

/** The check of reading and writing: migrate, drop unknown keys, fill defaults. */
export function checkProjectValue(value: unknown) {
  return projectSchema.safeParse(prepareProjectValue(value));
}

// A UTF-8 byte-order mark is no part of the JSON; some editors start every file with one.
const BYTE_ORDER_MARK = "\uFEFF";

export function parseProjectFile(text: string): ParseProjectResult {
  let value: unknown;
  try {
    value = JSON.parse(text.startsWith(BYTE_ORDER_MARK) ? text.slice(BYTE_ORDER_MARK.length) : text);
  } catch {
    return { ok: false, error: { kind: "corrupt_json", message: CORRUPT_JSON_MESSAGE } };
  }
  const checked = checkProjectValue(value);
  if (!checked.success) {
    return { ok: false, error: { kind: "invalid_schema", message: invalidSchemaMessage(checked.error.issues) } };
  }
  return { ok: true, project: checked.data };
}

/** Returns the project as it is written: checked, without legacy `fit`, stamped. */
export function prepareProjectForWrite(project: Project, clock: Clock = systemClock): Project {
  const checked = checkProjectValue(project);
  if (!checked.success) throw checked.error;
  const data = checked.data;
  const imageClips = data.timeline.imageClips.map((clip) => {
    if (!clip.transform || clip.transform.fit === undefined) return clip;
    const { fit: _fit, ...transform } = clip.transform;
    void _fit;
    return { ...clip, transform };
  });
  return { ...data, updatedAt: timestampOf(clock()), timeline: { ...data.timeline, imageClips } };
}

/** The file text of a project; throws the validation error when the project breaks the rules. */
export function serializeProjectFile(project: Project, clock: Clock = systemClock): string {
  return `${JSON.stringify(prepareProjectForWrite(project, clock), null, 2)}\n`;
}
