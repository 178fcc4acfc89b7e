/*
 * Checks how one export at a time holds a session, how a cancel reaches it, and how the finished
 * file is moved into place. A claim takes the session's slot and carries the cancel flag; it names
 * the partial file so that a cancel can delete it, and its finalize step settles whether the
 * cancel or the move came first. Small text files take the place of encoded films, so no encoder
 * runs. The last tests cover the path helpers and the wording of ffmpeg failures.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "export/export.h"
#include "export/output_guard.h"
#include "export/result.h"
#include "export/tool/tool_run.h"
#include "support/fixtures.h"

namespace tessavolta {
namespace {

using testing::TempDir;

// The stream is a temporary, so the file is closed and its text written before the next statement
// runs.
void write_file(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

TEST(ExportSession, OneClaimAtATimeAndReleasedOnEveryWayOut) {
  ExportSession session;
  {
    auto first = session.claim();
    ASSERT_TRUE(first);
    // A refused second claim must leave the first untouched: the session still hands out the first
    // one's flag.
    EXPECT_FALSE(session.claim());
    EXPECT_EQ(session.cancel_flag(), first->cancel_flag());
  }
  EXPECT_EQ(session.cancel_flag(), nullptr);
  // The claim is released by its destructor while the exception unwinds, so a fault in a run can't
  // block later exports.
  try {
    auto claim = session.claim();
    throw std::runtime_error("fault inside the run");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(session.claim());
}

// Each owner's session is its own: an export in one neither blocks nor is
// cancelled by another.
TEST(ExportSession, SessionsOfTwoOwnersAreApart) {
  ExportSession one;
  ExportSession other;
  auto running = one.claim();
  ASSERT_TRUE(running);
  auto beside = other.claim();
  ASSERT_TRUE(beside);
  // cancel answers with a failure even when it works: the code Cancelled means that a running
  // export was told to stop.
  EXPECT_EQ(other.cancel().failure().code, ExportErrorCode::Cancelled);
  EXPECT_TRUE(beside->cancel_flag()->load());
  EXPECT_FALSE(running->cancel_flag()->load());
  EXPECT_EQ(one.cancel_flag(), running->cancel_flag());
  // Releasing the claim empties this session's slot alone, so the next cancel finds nothing here
  // while the other export goes on.
  beside.reset();
  EXPECT_EQ(other.cancel().failure().message, "No export is currently running.");
  EXPECT_FALSE(running->cancel_flag()->load());
}

TEST(ExportSession, CancelWithoutAnExport) {
  ExportSession session;
  auto reply = session.cancel();
  ASSERT_FALSE(reply.is_ok());
  // InvalidInput, not Cancelled, tells the caller that there was nothing to stop.
  EXPECT_EQ(reply.failure().code, ExportErrorCode::InvalidInput);
  EXPECT_EQ(reply.failure().message, "No export is currently running.");
}

TEST(ExportSession, CancelRaisesTheFlagAndDeletesTheNamedPartial) {
  ExportSession session;
  TempDir dir("cancel");
  auto claim = session.claim();
  ASSERT_TRUE(claim);
  const auto partial = dir / "out.mp4.partial";
  write_file(partial, "half");
  // The session learns here which file a cancel has to delete.
  claim->set_partial_output(partial);
  auto reply = session.cancel();
  EXPECT_EQ(reply.failure().code, ExportErrorCode::Cancelled);
  EXPECT_EQ(reply.failure().message, "Export cancelled.");
  EXPECT_TRUE(claim->cancel_flag()->load());
  EXPECT_FALSE(std::filesystem::exists(partial));
}

// The two orders of a cancel against the move into place: never a file
// together with "cancelled", never a partial file left.
TEST(ExportSession, CancelBeforeTheMoveLeavesNoFile) {
  ExportSession session;
  TempDir dir("race1");
  auto claim = session.claim();
  const auto partial = dir / "out.mp4.partial";
  const auto output = dir / "out.mp4";
  write_file(partial, "done");
  claim->set_partial_output(partial);
  EXPECT_EQ(session.cancel().failure().code, ExportErrorCode::Cancelled);
  // The cancel has already deleted the partial file once. Writing it again plays an encoder that
  // ends late, so the finalize step must both refuse the move and delete the file a second time.
  write_file(partial, "written again by a late encoder");
  std::string error;
  EXPECT_EQ(claim->finalize_unless_cancelled(partial, output, &error), FinalizeOutcome::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_FALSE(std::filesystem::exists(partial));
}

TEST(ExportSession, CancelAfterTheMoveFindsNothingToStop) {
  ExportSession session;
  TempDir dir("race2");
  auto claim = session.claim();
  const auto partial = dir / "out.mp4.partial";
  const auto output = dir / "out.mp4";
  write_file(partial, "done");
  claim->set_partial_output(partial);
  std::string error;
  EXPECT_EQ(claim->finalize_unless_cancelled(partial, output, &error), FinalizeOutcome::InPlace);
  // The claim is still held, yet the move has settled the outcome: the cancel is refused, the flag
  // stays down and the output remains.
  auto reply = session.cancel();
  EXPECT_EQ(reply.failure().code, ExportErrorCode::InvalidInput);
  EXPECT_FALSE(claim->cancel_flag()->load());
  EXPECT_TRUE(std::filesystem::exists(output));
}

TEST(PartialOutput, MoveReplacesAndReportsAMissingFile) {
  TempDir dir("partial");
  // A space, a percent sign, a quote and a non-ASCII letter check that the path is taken
  // literally.
  const auto partial = dir / "a b%'é.mp4.partial";
  const auto output = dir / "a b%'é.mp4";
  write_file(output, "old");
  write_file(partial, "new");
  // nullopt means success, and an existing output is replaced. The first move uses up the partial
  // file, so the second one reports it missing.
  EXPECT_EQ(finalize_partial_output(partial, output), std::nullopt);
  std::ifstream in(output);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new");
  EXPECT_EQ(finalize_partial_output(partial, output), "Partial export file missing at " + partial.string());
  // Removing a file that doesn't exist must pass quietly, so cleanup can run without checking
  // first.
  remove_partial_output(dir / "never-there");
  EXPECT_EQ(partial_output_path_for("/x/out.mp4"), std::filesystem::path("/x/out.mp4.partial"));
}

TEST(FailureText, LabelAndTail) {
  const std::string label = export_context_label("muxed", 3, 640);
  EXPECT_EQ(label, "[export kind=muxed video_segments=3 filter_complex_chars=640]");
  EXPECT_EQ(format_ffmpeg_failure_with_context("boom\n", 1, label), label + " ffmpeg exited with status 1: boom\n");
  // Without an exit status the wording changes to "ffmpeg failed", and no number is made up.
  EXPECT_EQ(format_ffmpeg_failure_with_context("boom\n", std::nullopt, label), label + " ffmpeg failed: boom\n");

  // 5000 bytes whose byte 2952 is the second byte of "é": the tail starts
  // at the next character and has 2047 bytes.
  std::string text(2951, 'a');
  text += "\xC3\xA9";
  text += std::string(5000 - text.size(), 'b');
  ASSERT_EQ(text.size(), 5000u);
  const std::string message = format_ffmpeg_failure_with_context(text, 1, label);
  // The label contains no colon followed by a space, so the first one ends the status and the tail
  // starts two bytes later.
  const std::string tail = message.substr(message.find(": ") + 2);
  EXPECT_EQ(tail.size(), 2047u);
  EXPECT_EQ(tail, text.substr(2953));
}

}  // namespace
}  // namespace tessavolta
