/*
 * Sends commands through the dispatcher as the host does, by name with JSON arguments, and checks
 * what comes back. A call is either not handled, or handled and then answered once, by a reply or
 * by a rejection. Bad arguments reject the call, whereas a file that cannot be used gives a reply
 * whose status is "error". The helper call() wires up the callbacks and a progress channel and
 * waits for the answer; tests about threads build the call themselves so that they can look at it
 * before it is answered.
 */
#include "commands/dispatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "commands/blocking_pool.h"
#include "commands/command_args.h"
#include "commands/command_runner.h"
#include "media/media_binary.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/media_tools.h"
#include "support/temp_dir.h"
#include "wire/message_limits.h"

namespace tessavolta {
namespace {

using nlohmann::json;
using testing::ScopedEnv;
using testing::TempDir;

// Keeps a message even when it is set to refuse, so a test can see whether sending went on after a
// failed send.
class RecordingChannel : public ProgressChannel {
 public:
  explicit RecordingChannel(bool accept) : accept_(accept) {}
  bool send(const json& message) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
    return accept_;
  }
  std::vector<json> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  bool accept_;
  std::mutex mutex_;
  std::vector<json> messages_;
};

// For a handled call one of reply and rejected is set; for an unhandled one the rest stays empty.
struct Outcome {
  bool handled = false;
  std::optional<json> reply;
  std::optional<std::string> rejected;
  std::vector<json> progress;
};

constexpr const char* kChannel = "channel-1";

// One call as the host makes it; the value "channel-1" names its progress
// channel. Waits for the answer when the call was handled.
Outcome call(const std::string& name, json args, bool channel_accepts = true, PathCheck check = {}) {
  // Shared between this function and the open_channel callback, so the messages can still be read
  // after the call has let go of its copy.
  auto channel = std::make_shared<RecordingChannel>(channel_accepts);
  std::promise<std::pair<std::optional<json>, std::optional<std::string>>> answered;
  CommandCall c;
  c.name = name;
  c.args = std::move(args);
  c.check_path = std::move(check);
  c.open_channel = [channel](const json& value) -> std::shared_ptr<ProgressChannel> {
    // Another value opens no channel, which is how the tests reach the "not a progress channel"
    // rejection.
    return value == kChannel ? channel : nullptr;
  };
  // The promise is a local held by reference. That works because the function does not return from
  // a handled call before the answer is in; a second answer would make set_value throw.
  c.resolve = [&answered](json reply) { answered.set_value({std::move(reply), std::nullopt}); };
  c.reject = [&answered](std::string message) { answered.set_value({std::nullopt, std::move(message)}); };
  Outcome out;
  CommandServices services;
  out.handled = dispatch_command(services, std::move(c));
  if (!out.handled) return out;
  // Waits without a time limit, so a handled call that is never answered hangs the test.
  auto [reply, rejected] = answered.get_future().get();
  out.reply = std::move(reply);
  out.rejected = std::move(rejected);
  out.progress = channel->messages();
  return out;
}

// "Ok" means that the call was resolved; the reply may still carry the status "error". The
// streamed text is evaluated just when the expectation fails, so the empty optional is not read.
json ok_reply(const Outcome& o) {
  EXPECT_TRUE(o.handled);
  EXPECT_FALSE(o.rejected) << *o.rejected;
  return o.reply.value_or(json());
}

// The counterpart of ok_reply: expects a rejection and returns its message, or an empty text after
// recording the failure.
std::string rejection(const Outcome& o) {
  EXPECT_TRUE(o.handled);
  EXPECT_FALSE(o.reply) << o.reply->dump();
  return o.rejected.value_or("");
}

// `levels` arrays inside one another, built without recursion.
json nested_arrays(std::size_t levels) {
  // Starts with one level, so 3 gives [[[]]], while 0 and 1 both give [].
  json root = json::array();
  json* inner = &root;
  for (std::size_t i = 1; i < levels; ++i) {
    inner->push_back(json::array());
    // Points into the array just extended. Later pushes go to the innermost array, so the outer
    // ones do not move and the pointer stays good.
    inner = &inner->back();
  }
  return root;
}

std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) names.push_back(e.path().string());
  return names;
}

TEST(DispatchLimits, RefusesArgumentsPastTheBoundsBeforeAnyHandler) {
  TempDir dir;
  TempDir tmp;
  // Gives the test a temporary folder of its own, so that a file left there by a command shows up
  // in the listing below.
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  const std::string clip = dir.file("clip.mp4");
  testing::make_video(clip, 0.5, true);
  // The arguments object is the first level: a value 255 arrays deep is the
  // deepest one let through.
  const json deepest_allowed = nested_arrays(kMaxMessageDepth - 1);
  // The value comes from a function because copying a json value recurses once per level, and
  // 100,000 levels could exhaust the stack. Each use builds a fresh value and moves it on.
  struct Case {
    const char* what;
    std::function<json()> value;
    std::string refusal;
  } cases[] = {
      {"one level too deep", [] { return nested_arrays(kMaxMessageDepth); }, "nested deeper than 256 levels"},
      {"100,000 levels", [] { return nested_arrays(100000); }, "nested deeper than 256 levels"},
      {"17 MiB of text", [] { return json(std::string(17u << 20, 'x')); }, "larger than 16 MiB"},
      {"16 MiB in many small strings",
       [] {
         json list = json::array();
         // 131,072 strings of 128 characters are 16 MiB of text in one list, and the arguments
         // hold the list twice. No single string is large, so the bound has to count the sum.
         for (int i = 0; i < (1 << 17); ++i) list.push_back(std::string(128, 'y'));
         return list;
       },
       "larger than 16 MiB"},
  };
  for (const char* command :
       {"probe_media", "extract_preview_frame", "extract_preview_audio", "probe_media_batch", "run_export"}) {
    for (const auto& c : cases) {
      json args = {{"path", clip}, {"kind", "video"}, {"onProgress", kChannel}};
      // One set of arguments serves all five commands, with the oversized value under both "items"
      // and "path". The refusal must not depend on which keys a command reads.
      args["items"] = c.value();
      args["request"] = nullptr;
      args["path"] = c.value();
      const Outcome o = call(command, std::move(args));
      const std::string message = rejection(o);
      EXPECT_NE(message.find(std::string("`") + command + "`"), std::string::npos) << message;
      EXPECT_NE(message.find(c.refusal), std::string::npos) << command << ", " << c.what << ": " << message;
      // A short message shows that the oversized value was not copied into it.
      EXPECT_LT(message.size(), 200u) << message;
      EXPECT_TRUE(o.progress.empty()) << command;
    }
  }
  // Nothing ran: no preview file, no temporary file.
  EXPECT_EQ(entries_of(tmp.path()), std::vector<std::string>{});

  // At the bound the handler runs, and its error shows only the head of the value.
  const std::string message = rejection(call("probe_media", {{"path", deepest_allowed}, {"kind", "video"}}));
  EXPECT_NE(message.find("`path`"), std::string::npos) << message;
  EXPECT_LT(message.size(), 200u) << message;
  EXPECT_NE(message.find("[[[[…"), std::string::npos) << message;
}

TEST(DispatchPaths, RefusedPathsAreAnsweredAsUnreadableAndNothingIsRead) {
  TempDir dir;
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  const std::string allowed = dir.file("allowed.mp4");
  const std::string refused = dir.file("refused.mp4");
  testing::make_video(allowed, 0.5, true);
  testing::make_video(refused, 0.5, true);
  std::vector<std::pair<std::string, PathUse>> asked;
  std::mutex asked_mutex;
  // Returns nothing to let a path through, or the message to refuse it with. The lock is there
  // because the check may be asked from more than one thread.
  PathCheck check = [&](const std::string& path, PathUse use) -> std::optional<std::string> {
    std::lock_guard lock(asked_mutex);
    asked.emplace_back(path, use);
    if (path == refused) return "Not allowed to read " + path;
    return std::nullopt;
  };
  const json unreadable = {{"status", "error"},
                           {"data", {{"code", "unreadable"}, {"message", "Not allowed to read " + refused}}}};
  // A refused probe says so by its code, so that the page never takes it for
  // a file the inspector failed on.
  const json not_allowed = {{"status", "error"},
                            {"data", {{"code", "not_allowed"}, {"message", "Not allowed to read " + refused}}}};

  // The refused file exists and is a good clip, so an error here can come from the check alone.
  // The probe answers with its own code, not_allowed, while the two previews say unreadable.
  EXPECT_EQ(ok_reply(call("probe_media", {{"path", refused}, {"kind", "video"}}, true, check)), not_allowed);
  EXPECT_EQ(ok_reply(call("extract_preview_frame", {{"path", refused}}, true, check)), unreadable);
  EXPECT_EQ(ok_reply(call("extract_preview_audio", {{"path", refused}}, true, check)), unreadable);
  EXPECT_EQ(entries_of(tmp.path()), std::vector<std::string>{});

  // The refused item stands between two allowed ones: it must keep its place in the results and in
  // the progress, and must not stop the item after it.
  const Outcome batch = call("probe_media_batch",
                             {{"items",
                               {{{"path", allowed}, {"kind", "video"}},
                                {{"path", refused}, {"kind", "video"}},
                                {{"path", allowed}, {"kind", "video"}}}},
                              {"onProgress", kChannel}},
                             true, check);
  const json results = ok_reply(batch);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0]["status"], "ok");
  EXPECT_EQ(results[1], not_allowed);
  EXPECT_EQ(results[2]["status"], "ok");
  ASSERT_EQ(batch.progress.size(), 3u);
  EXPECT_EQ(batch.progress[1]["result"], not_allowed);
  EXPECT_EQ(batch.progress[1]["index"], 1);

  // Every path was asked about as a read; a path let through works as before.
  for (const auto& [path, use] : asked) EXPECT_EQ(use, PathUse::Read) << path;
  EXPECT_EQ(ok_reply(call("probe_media", {{"path", allowed}, {"kind", "video"}}, true, check))["status"], "ok");
}

TEST(Dispatch, AMediaToolNeverHoldsTheDeliveringThread) {
  TempDir dir;
  const std::string song = dir.file("song.wav");
  testing::make_song(song, 0.2);
  // An ffprobe stuck on a read until the test lets it go.
  const std::string gate = dir.file("gate");
  // Opening a named pipe for reading blocks until someone opens it for writing, so the script
  // below stays stuck for as long as the test wants.
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  const std::string stuck = dir.file("stuck-ffprobe");
  testing::write_script(stuck, "#!/bin/sh\nexec cat '" + gate + "'\n");
  ScopedEnv env(kFfprobePathVariable, stuck);
  CommandServices services;
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"probe_media", {{"path", song}, {"kind", "song"}}},
           {"verify_media_inspector", json::object()},
       }) {
    std::promise<void> answered;
    CommandCall c;
    c.name = name;
    c.args = args;
    // Either kind of answer will do: the tool prints nothing in the end, and the test is about
    // when the call returns and not about what it says.
    c.resolve = [&answered](json) { answered.set_value(); };
    c.reject = [&answered](std::string) { answered.set_value(); };
    auto done = answered.get_future();
    // Returns while the tool is still stuck: the call's thread is free for
    // the next call.
    ASSERT_TRUE(dispatch_command(services, std::move(c))) << name;
    // A wait of zero just looks at the state: the dispatcher has returned and the answer is still
    // out.
    EXPECT_NE(done.wait_for(std::chrono::seconds(0)), std::future_status::ready) << name;
    // Opens the gate once the tool reads it (or the call has ended anyway).
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      // Without a reader a non-blocking open for writing fails at once, so the loop tries again
      // until the script has opened its end. A blocking open would hang if the tool had already
      // ended. Closing the pipe then gives cat its end of file.
      const int fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
        break;
      }
    }
    // The callbacks hold the promise by reference, so the answer must be in before this round of
    // the loop ends.
    done.wait();
  }
}

TEST(Dispatch, NamesMatchExactly) {
  // An empty name, a bare prefix, another letter case and a trailing space: none may reach a
  // handler.
  for (const char* name : {"", "probe", "Probe_media", "probe_media "})
    EXPECT_FALSE(call(name, json::object()).handled);
}

TEST(Dispatch, InspectorCheckRepliesWithAnAllNullProbe) {
  const json reply = ok_reply(call("verify_media_inspector", json::object()));
  // Parsed and compared as a value, so the line break does not matter, but each key must be
  // present with null and not be left out.
  EXPECT_EQ(reply, json::parse(R"({"status":"ok","data":{"durationMs":null,"width":null,"height":null,
      "sampleRate":null,"channels":null,"rotation":null,"hasAudioStream":null,"orientation":null}})"));
}

TEST(Dispatch, ProbeMediaForwardsAndRejectsBadArguments) {
  TempDir dir;
  const std::string clip = dir.file("clip.mp4");
  testing::make_video(clip, 0.5, true);
  // The unknown key "extra" is ignored. The whole object is compared, so a new field in the
  // probe's answer has to be added here too.
  EXPECT_EQ(ok_reply(call("probe_media", {{"path", clip}, {"kind", "video"}, {"extra", 1}})),
            json::parse(R"({"status":"ok","data":{"durationMs":500,"width":64,"height":48,"sampleRate":16000,
                "channels":1,"rotation":null,"hasAudioStream":true,"orientation":null}})"));
  // An unknown kind is the probe's answer, not a rejection.
  EXPECT_EQ(ok_reply(call("probe_media", {{"path", clip}, {"kind", "photo"}})),
            (json{{"status", "error"},
                  {"data", {{"code", "unsupported"}, {"message", "Unsupported media kind 'photo' for " + clip}}}}));
  // The rows drop a key, give it the wrong type, set it to null, or pass a list where the object
  // of arguments belongs. The message must name the key at fault.
  struct Case {
    json args;
    std::string key;
  } cases[] = {
      {json::object(), "`path`"},
      {{{"path", clip}}, "`kind`"},
      {{{"path", 3}, {"kind", "video"}}, "`path`"},
      {{{"path", nullptr}, {"kind", "video"}}, "`path`"},
      {json::array(), "object of arguments"},
  };
  for (const auto& c : cases) {
    const std::string message = rejection(call("probe_media", c.args));
    EXPECT_NE(message.find("`probe_media`"), std::string::npos) << message;
    EXPECT_NE(message.find(c.key), std::string::npos) << message;
  }
}

TEST(Dispatch, PreviewFrameSeekTime) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.str());
  TempDir dir;
  const std::string clip = dir.file("clip.mp4");
  testing::make_video(clip, 1.0, false);
  const auto frame_path = [](const json& reply) { return reply["data"]["path"].get<std::string>(); };
  // The file name ends in the seek time in milliseconds: 0.25 s gives "-250.jpg", and a missing or
  // null time counts as 0.
  EXPECT_TRUE(frame_path(ok_reply(call("extract_preview_frame", {{"path", clip}}))).ends_with("-0.jpg"));
  EXPECT_TRUE(
      frame_path(ok_reply(call("extract_preview_frame", {{"path", clip}, {"seekSec", nullptr}}))).ends_with("-0.jpg"));
  EXPECT_TRUE(
      frame_path(ok_reply(call("extract_preview_frame", {{"path", clip}, {"seekSec", 0.25}}))).ends_with("-250.jpg"));
  // A number written as text is refused and not converted.
  const std::string message = rejection(call("extract_preview_frame", {{"path", clip}, {"seekSec", "0.5"}}));
  EXPECT_NE(message.find("`seekSec`"), std::string::npos) << message;
  EXPECT_NE(message.find("expected a number"), std::string::npos) << message;
}

TEST(Dispatch, PhotoThumbnailsAnswerOnePerItemAndRefuseBadArguments) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.str());
  TempDir dir;
  const std::string photo = dir.file("photo.jpg");
  const std::string refused = dir.file("refused.jpg");
  testing::make_still(photo, 160, 120);
  testing::make_still(refused, 160, 120);
  PathCheck check = [&](const std::string& path, PathUse) -> std::optional<std::string> {
    if (path == refused) return "Not allowed to read " + path;
    return std::nullopt;
  };
  // The items are a good photo, a refused one, and the first photo again with a null width and a
  // negative height, which are accepted.
  const json reply = ok_reply(call("extract_photo_thumbnails",
                                   {{"items",
                                     {{{"path", photo}, {"width", 160}, {"height", 120}},
                                      {{"path", refused}},
                                      {{"path", photo}, {"width", nullptr}, {"height", -5}}}},
                                    {"maxLongEdgePx", 40}},
                                   true, check));
  ASSERT_EQ(reply.size(), 3u);
  // Asserted, since the next lines need the path that an error reply would not have.
  ASSERT_EQ(reply[0]["status"], "ok") << reply.dump();
  const auto report = testing::ffprobe_report(reply[0]["data"]["path"].get<std::string>());
  // The long edge shrinks from 160 to 40, a quarter, so the height goes from 120 to 30.
  EXPECT_EQ(report["streams"][0]["width"], 40);
  EXPECT_EQ(report["streams"][0]["height"], 30);
  EXPECT_EQ(reply[1], (json{{"status", "error"},
                            {"data", {{"code", "unreadable"}, {"message", "Not allowed to read " + refused}}}}));
  // The same photo and edge: the same still, whatever sizes came with it.
  EXPECT_EQ(reply[2], reply[0]);

  // A width given as text is refused although null is accepted. The edge is tried missing, at 0
  // and far too large, each time with an empty list, so that the edge is the one fault.
  struct Case {
    json args;
    std::string key;
  } cases[] = {
      {{{"maxLongEdgePx", 40}}, "`items`"},
      {{{"items", json::object()}, {"maxLongEdgePx", 40}}, "`items`"},
      {{{"items", {{{"path", 3}}}}, {"maxLongEdgePx", 40}}, "`items`"},
      {{{"items", {{{"path", photo}, {"width", "wide"}}}}, {"maxLongEdgePx", 40}}, "`items`"},
      {{{"items", json::array()}}, "`maxLongEdgePx`"},
      {{{"items", json::array()}, {"maxLongEdgePx", 0}}, "`maxLongEdgePx`"},
      {{{"items", json::array()}, {"maxLongEdgePx", 100000}}, "`maxLongEdgePx`"},
  };
  for (const auto& c : cases) {
    const std::string message = rejection(call("extract_photo_thumbnails", c.args));
    EXPECT_NE(message.find("`extract_photo_thumbnails`"), std::string::npos) << message;
    EXPECT_NE(message.find(c.key), std::string::npos) << message;
  }
}

TEST(Dispatch, EmptyBatchWithAWorkingInspector) {
  const Outcome o = call("probe_media_batch", {{"items", json::array()}, {"onProgress", kChannel}});
  // With no items there is nothing to report, so the list is empty; the next test shows that a
  // failing inspector changes this.
  EXPECT_EQ(ok_reply(o), json::array());
  EXPECT_TRUE(o.progress.empty());
}

TEST(Dispatch, FailingInspectorAnswersOneErrorWhateverTheItems) {
  TempDir dir;
  testing::write_file(dir.file("a.wav"), "x");
  // No file of this name is created, so the inspector cannot be started.
  ScopedEnv env(kFfprobePathVariable, dir.file("no-ffprobe"));
  // An empty list and a list of two both give one error in all, not one per item, and no progress.
  for (const json& items : {json::array(), json::array({{dir.file("a.wav"), "song"}, {dir.file("a.wav"), "song"}})}) {
    const Outcome o = call("probe_media_batch", {{"items", items}, {"onProgress", kChannel}});
    const json reply = ok_reply(o);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0]["status"], "error");
    EXPECT_EQ(reply[0]["data"]["code"], "inspector_unavailable");
    EXPECT_TRUE(o.progress.empty());
  }
}

TEST(Dispatch, BatchWithAMissingMiddleItem) {
  TempDir dir;
  const std::string song = dir.file("song.wav");
  const std::string clip = dir.file("clip.mp4");
  const std::string missing = dir.file("missing.mp4");
  testing::make_song(song, 0.5);
  testing::make_video(clip, 0.5, false);
  // An item may be an object, where further keys such as "id" are ignored, or a pair of path and
  // kind.
  const json items = {{{"path", song}, {"kind", "song"}, {"id", "ignored"}},
                      {{"path", missing}, {"kind", "video"}},
                      json::array({clip, "video"})};
  const Outcome o = call("probe_media_batch", {{"items", items}, {"onProgress", kChannel}});
  const json reply = ok_reply(o);
  ASSERT_EQ(reply.size(), 3u);
  ASSERT_EQ(o.progress.size(), 3u);
  const std::string paths[] = {song, missing, clip};
  // Each progress message carries the index from 0, the total, the path and the same result that
  // later stands at that index in the reply.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(o.progress[i]["index"], i);
    EXPECT_EQ(o.progress[i]["total"], 3);
    EXPECT_EQ(o.progress[i]["path"], paths[i]);
    EXPECT_EQ(o.progress[i]["result"], reply[i]);
  }
  EXPECT_EQ(reply[0]["data"]["durationMs"], 500);
  EXPECT_EQ(reply[1], (json{{"status", "error"},
                            {"data", {{"code", "not_found"}, {"message", "Media file not found: " + missing}}}}));
  EXPECT_EQ(reply[2]["data"]["width"], 64);
}

// The files do not exist, but each still gets its own error result. The channel counts two
// messages although it refused the first.
TEST(Dispatch, BatchGoesOnWhenProgressCannotBeSent) {
  TempDir dir;
  const Outcome o =
      call("probe_media_batch",
           {{"items", json::array({json::array({dir.file("a"), "song"}), json::array({dir.file("b"), "song"})})},
            {"onProgress", kChannel}},
           /*channel_accepts=*/false);
  EXPECT_EQ(ok_reply(o).size(), 2u);
  EXPECT_EQ(o.progress.size(), 2u);
}

TEST(Dispatch, BatchArgumentsAreDecodedInOrder) {
  // The arguments are written as JSON text. Items are counted from 0, so a fault in the second one
  // is reported as "item 1", and a pair with a third element is refused as well.
  struct Case {
    std::string args;
    std::vector<std::string> expected;  // fragments of the rejection
  } cases[] = {
      {R"({"onProgress": "channel-1"})", {"missing required key `items`"}},
      {R"({"items": []})", {"missing required key `onProgress`"}},
      {R"({"items": [], "onProgress": "someone-else"})", {"`onProgress`", "not a progress channel"}},
      {R"({"items": [{"path": "/a"}], "onProgress": "channel-1"})", {"`items`", "item 0", "missing field `kind`"}},
      {R"({"items": [["/a", "song", "x"]], "onProgress": "channel-1"})", {"`items`", "item 0"}},
      {R"({"items": [["/a", "song"], ["/a", 1]], "onProgress": "channel-1"})", {"`items`", "item 1"}},
      {R"({"items": [{"path": "/a", "kind": 2}], "onProgress": "channel-1"})", {"`items`", "field `kind`"}},
      {R"({"items": "all", "onProgress": "channel-1"})", {"`items`", "expected a list"}},
      {R"({"items": {"path": "/a", "kind": "song"}, "onProgress": "channel-1"})", {"`items`", "expected a list"}},
      // items is decoded first: its fault is the one reported
      {R"({"items": 5})", {"`items`"}},
  };
  for (const auto& c : cases) {
    const std::string message = rejection(call("probe_media_batch", json::parse(c.args)));
    EXPECT_NE(message.find("`probe_media_batch`"), std::string::npos) << message;
    for (const auto& fragment : c.expected) {
      EXPECT_NE(message.find(fragment), std::string::npos) << message << " / " << c.args;
    }
  }
}

TEST(Dispatch, PreviewAudioRunsAsATask) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.str());
  TempDir dir;
  const std::string song = dir.file("song.wav");
  testing::make_song(song, 0.5);
  const json reply = ok_reply(call("extract_preview_audio", {{"path", song}}));
  EXPECT_EQ(reply["status"], "ok");
  EXPECT_TRUE(reply["data"]["path"].get<std::string>().ends_with(".wav"));
  // A directory is a path of the right type that cannot be used, so the call is resolved with an
  // error; a path that is no text, as in the next line, is rejected.
  EXPECT_EQ(ok_reply(call("extract_preview_audio", {{"path", dir.str()}}))["data"]["code"], "unreadable");
  EXPECT_NE(rejection(call("extract_preview_audio", {{"path", false}})).find("`path`"), std::string::npos);
}

TEST(Dispatch, PreviewAudioTakesAWindowWithinBounds) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.str());
  TempDir dir;
  const std::string song = dir.file("song.wav");
  testing::make_song(song, 3.0);
  // The window runs from 1 s to 2.5 s and so lies inside the 3 s song; the length is checked below
  // within 10 ms.
  const json reply = ok_reply(
      call("extract_preview_audio", {{"path", song}, {"startSec", 1}, {"durationSec", 1.5}, {"sampleRate", 22050}}));
  ASSERT_EQ(reply["status"], "ok") << reply;
  const auto report = testing::ffprobe_report(reply["data"]["path"].get<std::string>());
  EXPECT_EQ(report["streams"][0]["channels"], 2);
  // ffprobe writes the sample rate and the duration as text and the channel count as a number,
  // hence the different comparisons.
  EXPECT_EQ(report["streams"][0]["sample_rate"], "22050");
  EXPECT_NEAR(std::stod(report["format"]["duration"].get<std::string>()), 1.5, 0.01);
  // Each window has one bad value: below 0, past the longest length, empty, a fractional rate, a
  // rate too high, or text.
  const struct {
    json window;
    std::string key;
  } refused[] = {
      {{{"startSec", -1}}, "`startSec`"},         {{{"durationSec", 121}}, "`durationSec`"},
      {{{"durationSec", 0}}, "`durationSec`"},    {{{"sampleRate", 44100.5}}, "`sampleRate`"},
      {{{"sampleRate", 400000}}, "`sampleRate`"}, {{{"startSec", "later"}}, "`startSec`"},
  };
  for (const auto& c : refused) {
    json args = c.window;
    args["path"] = song;
    const std::string message = rejection(call("extract_preview_audio", args));
    EXPECT_NE(message.find(c.key), std::string::npos) << c.window << ": " << message;
  }
}

TEST(Dispatch, AWindowOfSoundNeverWaitsBehindOtherMediaWork) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.str());
  TempDir dir;
  const std::string song = dir.file("song.wav");
  testing::make_song(song, 2.0);
  // Every thread of the media work busy until the test lets them go, as when
  // the preview asks for stills by the hundred.
  std::promise<void> release;
  // Shared, because each blocked job waits on the same release.
  const std::shared_future<void> released = release.get_future().share();
  std::vector<std::future<void>> busy;
  for (std::size_t i = 0; i < blocking_pool_size(); ++i) {
    // The job holds its own share of the promise, since this variable is gone at the end of the
    // round, possibly before the job has run.
    auto started = std::make_shared<std::promise<void>>();
    busy.push_back(started->get_future());
    post_blocking([started, released] {
      started->set_value();
      released.wait();
    });
  }
  // Waits until each job has really started; otherwise a pool thread could still be free and the
  // window could slip in there.
  for (auto& b : busy) b.wait();
  // Shared with the call: on failure it is answered after the test has ended.
  auto answered = std::make_shared<std::promise<json>>();
  auto reply = answered->get_future();
  CommandCall c;
  c.name = "extract_preview_audio";
  c.args = {{"path", song}, {"startSec", 0.5}, {"durationSec", 1}};
  c.resolve = [answered](json r) { answered->set_value(std::move(r)); };
  c.reject = [answered](std::string message) { answered->set_value(json(message)); };
  CommandServices services;
  ASSERT_TRUE(dispatch_command(services, std::move(c)));
  // A guard against hanging, far beyond a run of ffmpeg on a second of sound.
  const bool answered_meanwhile = reply.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // Let go before the assertion, so the pool's threads are freed whether or not the window was
  // answered in time.
  release.set_value();
  ASSERT_TRUE(answered_meanwhile) << "the window waited for the media work";
  EXPECT_EQ(reply.get()["status"], "ok");
}

TEST(Dispatch, ReplyThatCannotBeWrittenRejectsTheCall) {
  // The path comes back in the message; bytes that are not UTF-8 cannot be
  // written as JSON text.
  const std::string message = rejection(call("probe_media", {{"path", "/no/such/\xFF"}, {"kind", "video"}}));
  // The probe has an answer by now, but its text cannot be encoded, so the caller gets a rejection
  // instead of no answer.
  EXPECT_NE(message.find("cannot write the reply"), std::string::npos) << message;
}

TEST(CommandRunner, FailedWorkAnswersWithTheFallback) {
  std::promise<std::pair<std::optional<json>, std::optional<std::string>>> answered;
  CommandCall c;
  c.name = "test_task";
  c.resolve = [&](json reply) { answered.set_value({std::move(reply), std::nullopt}); };
  c.reject = [&](std::string message) { answered.set_value({std::nullopt, std::move(message)}); };
  // decode returns the work to be run later. When that work throws, its text goes to fallback as
  // "the job failed: boom", and what fallback returns resolves the call.
  start_task(std::move(c), TaskCommand{
                               .decode = [](const CommandCall&) -> std::function<json()> {
                                 return []() -> json { throw std::runtime_error("boom"); };
                               },
                               .fallback =
                                   [](const std::string& failure) {
                                     return json{{"failure", failure}};
                                   },
                           });
  const auto [reply, rejected] = answered.get_future().get();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["failure"], "the job failed: boom");
}

TEST(CommandRunner, DecodingFaultRejectsAndRunsNothing) {
  // An empty optional stands for a reply and a text for a rejection, so the assertion below tells
  // the two apart.
  std::promise<std::optional<std::string>> answered;
  bool ran = false;
  CommandCall c;
  c.name = "test_task";
  c.resolve = [&](json) { answered.set_value(std::nullopt); };
  c.reject = [&](std::string message) { answered.set_value(std::move(message)); };
  start_task(std::move(c), TaskCommand{
                               .decode = [&](const CommandCall& call) -> std::function<json()> {
                                 // No arguments were set, so decoding stops here and the work
                                 // below is not handed over.
                                 require_string_arg(call, "request");
                                 return [&] {
                                   ran = true;
                                   return json();
                                 };
                               },
                               .fallback = [](const std::string&) { return json(); },
                           });
  const auto rejected = answered.get_future().get();
  ASSERT_TRUE(rejected);
  // The whole text is compared: it names the command from the call and the missing key.
  EXPECT_EQ(*rejected, "invalid args for command `test_task`: missing required key `request`");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tessavolta
