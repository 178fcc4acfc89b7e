import { ZodError } from "zod";

const UNEXPECTED = "An unexpected error occurred.";
const SHOWN_ISSUES = 3;

interface IssueLike {
  path: ReadonlyArray<PropertyKey>;
  message: string;
}

function isValidationError(value: unknown): value is { issues: IssueLike[] } {
  return value instanceof ZodError;
}

/** One line per issue ("a.b.0: message"), at most three, then a count of the rest. */
export function formatValidationIssues(error: { issues: ReadonlyArray<IssueLike> }): string {
  const lines = error.issues.map((issue) => {
    const path = issue.path.length === 0 ? "value" : issue.path.map(String).join(".");
    return `${path}: ${issue.message}`;
  });
  if (lines.length === 0) return "Validation failed.";
  if (lines.length <= SHOWN_ISSUES) return lines.join("; ");
  const rest = lines.length - SHOWN_ISSUES;
  return `${lines.slice(0, SHOWN_ISSUES).join("; ")}; and ${rest} more validation issue(s)`;
}

/** The text shown to the user for any thrown value. */
export function errorMessageOf(value: unknown): string {
  if (isValidationError(value)) return formatValidationIssues(value);
  if (value instanceof Error) return value.message;
  if (typeof value === "string") return value.trim() === "" ? UNEXPECTED : value;
  if (typeof value === "object" && value !== null) {
    const message = (value as { message?: unknown }).message;
    if (typeof message === "string" && message.trim() !== "") return message;
    try {
      const json = JSON.stringify(value);
      return json === undefined ? UNEXPECTED : json;
    } catch {
      return UNEXPECTED;
    }
  }
  return UNEXPECTED;
}
