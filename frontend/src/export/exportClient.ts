import { invokeWithProgress } from "../native/channelCall";
import { withoutNulls } from "../native/normalize";
import { commandsOf } from "../native/probeClient";
import type { Commands } from "../platform/types";
import { noteExportCancelRequested } from "./activeRun";
import {
  exportProgressPayloadSchema,
  exportRunResultSchema,
  type ExportProgressPayload,
  type ExportRunResult,
  type RunExportRequest,
} from "./requestSchema";

export interface ExportClient {
  runExport(request: RunExportRequest, onProgress?: (message: ExportProgressPayload) => void): Promise<ExportRunResult>;
  cancelExport(): Promise<ExportRunResult>;
}

/** The export commands. Rejected calls and malformed replies throw. */
export function createExportClient(commands?: Commands): ExportClient {
  return {
    async runExport(request, onProgress) {
      const reply = await invokeWithProgress(
        commandsOf(commands),
        "run_export",
        { request },
        "onProgress",
        exportProgressPayloadSchema,
        onProgress,
      );
      return exportRunResultSchema.parse(withoutNulls(reply));
    },
    async cancelExport() {
      noteExportCancelRequested();
      const reply = await commandsOf(commands).invoke<unknown>("cancel_export");
      return exportRunResultSchema.parse(withoutNulls(reply));
    },
  };
}
