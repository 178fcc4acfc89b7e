/*
 * Checks that probing a batch gives the same results as probing each file alone, whatever the
 * number of workers, and that the hooks are called in item order on the calling thread. The
 * refusal hook is asked about a path first and can answer in place of the probe; the other hook
 * receives each finished result with its index. The last test drives the cost gate by itself, with
 * a log shared between two threads to prove who was admitted when.
 */
#include "probe/batch_probe.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "probe/cost_gate.h"
#include "probe/ffprobe.h"
#include "support/media_tools.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using testing::TempDir;

// Many kinds of item at once, probed by more workers than there are of some
// kinds: every result is the one probed alone, handed on in order.
TEST(BatchProbe, ResultsAreThoseOfSingleProbesInOrder) {
  // The 24 items fall into six kinds of four: two sorts of picture, clips, songs, missing files
  // and a directory.
  TempDir dir;
  std::vector<ProbeMediaItem> items;
  for (int i = 0; i < 24; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 6) {
      case 0:
        // The width grows with i (40, 46, 52, 58), so results swapped between two photos would
        // show in the comparison.
        testing::make_still(dir.file("photo" + n + ".jpg"), 40 + i, 30);
        items.push_back({dir.file("photo" + n + ".jpg"), "image"});
        break;
      case 1:
        testing::make_still(dir.file("photo" + n + ".png"), 20, 10 + i);
        items.push_back({dir.file("photo" + n + ".png"), "image"});
        break;
      case 2:
        // Here i is 2, 8, 14 or 20: the lengths run from 0.22 to 0.40 s, and the last argument is
        // true for 8 and 20.
        testing::make_video(dir.file("clip" + n + ".mp4"), 0.2 + i / 100.0, i % 4 == 0);
        items.push_back({dir.file("clip" + n + ".mp4"), "video"});
        break;
      case 3:
        testing::make_song(dir.file("song" + n + ".wav"), 0.3);
        items.push_back({dir.file("song" + n + ".wav"), "song"});
        break;
      case 4:
        items.push_back({dir.file("missing" + n + ".jpg"), "image"});
        break;
      default:
        items.push_back({dir.str(), "video"});  // a directory
    }
  }
  items.push_back({dir.file("refused.jpg"), "image"});
  std::vector<std::size_t> order;
  std::vector<std::string> asked;
  const auto caller = std::this_thread::get_id();
  BatchProbeHooks hooks;
  hooks.refusal = [&](const std::string& path) -> std::optional<std::string> {
    // The hooks run on the caller's thread, which is why the vectors they fill need no lock.
    EXPECT_EQ(std::this_thread::get_id(), caller);
    asked.push_back(path);
    if (path.ends_with("refused.jpg")) return "Not allowed to read " + path;
    return std::nullopt;
  };
  hooks.in_order = [&](std::size_t index, const ProbeResult&) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    order.push_back(index);
  };
  // One worker works through the items alone, three share them, and sixteen outnumber the four
  // items of a kind.
  for (const std::size_t workers : {1u, 3u, 16u}) {
    SCOPED_TRACE(workers);
    order.clear();
    asked.clear();
    const auto results = probe_batch(items, hooks, {workers, 1ull << 30});
    ASSERT_EQ(results.size(), items.size());
    ASSERT_EQ(order.size(), items.size());
    ASSERT_EQ(asked.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(order[i], i);
      EXPECT_EQ(asked[i], items[i].path);
      // The last item was refused by the hook. A single probe takes no such hook and would answer
      // differently, so this result is checked by hand.
      if (i + 1 == items.size()) {
        ASSERT_FALSE(results[i].is_ok());
        EXPECT_EQ(results[i].error().code, ProbeErrorCode::NotAllowed);
        EXPECT_EQ(results[i].error().message, "Not allowed to read " + items[i].path);
        continue;
      }
      EXPECT_EQ(to_json(results[i]), to_json(probe_media_file(items[i].path, items[i].kind))) << items[i].path;
    }
  }
}

TEST(BatchProbe, EmptyBatchCallsNothing) {
  BatchProbeHooks hooks;
  hooks.in_order = [](std::size_t, const ProbeResult&) { ADD_FAILURE() << "no item to hand on"; };
  EXPECT_TRUE(probe_batch({}, hooks).empty());
}

// A tiny budget: every tool run is admitted alone, and the batch still
// finishes with every result.
TEST(BatchProbe, RunsLargerThanTheBudgetRunOneAtATime) {
  TempDir dir;
  std::vector<ProbeMediaItem> items;
  for (int i = 0; i < 6; ++i) {
    testing::make_song(dir.file("song" + std::to_string(i) + ".wav"), 0.2);
    items.push_back({dir.file("song" + std::to_string(i) + ".wav"), "song"});
  }
  // Four workers, but a budget of 1, which a tool run is expected to exceed.
  const auto results = probe_batch(items, {}, {4, 1});
  ASSERT_EQ(results.size(), items.size());
  for (const auto& r : results) EXPECT_TRUE(r.is_ok());
}

// The gate admits in arrival order and never beyond its budget; a cost above
// the budget takes the whole of it.
TEST(CostGate, AdmitsWithinTheBudgetInArrivalOrder) {
  CostGate gate(100);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> log;
  const auto note = [&](std::string what) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(what));
    changed.notify_all();
  };
  const auto wait_for = [&](const std::string& what) {
    std::unique_lock lock(mutex);
    // The predicate is tested before the first wait, so an entry logged earlier is not missed.
    changed.wait(lock, [&] { return std::find(log.begin(), log.end(), what) != log.end(); });
  };
  const std::uint64_t a = gate.acquire(60);
  EXPECT_EQ(a, 60u);
  std::thread big([&] {
    note("big asks");
    // The request for 500 is cut to the budget of 100. With 60 already held it does not fit, so it
    // has to wait for the release.
    const std::uint64_t held = gate.acquire(500);
    note("big admitted");
    EXPECT_EQ(held, 100u);
    gate.release(held);
  });
  wait_for("big asks");
  // Logged before the release on purpose. The other way round, the big thread could be admitted
  // and write its entry first although the gate had kept the order.
  note("a released");
  gate.release(a);
  // After the join no other thread writes the log, so it can be searched without the lock.
  big.join();
  const auto at = [&](const std::string& what) { return std::find(log.begin(), log.end(), what) - log.begin(); };
  EXPECT_LT(at("a released"), at("big admitted"));
  // Room for both at once.
  const std::uint64_t x = gate.acquire(50);
  // 50 + 50 fills the budget of 100 exactly. Both are taken on one thread with no release between,
  // so the test would hang if the bound shut out the last unit or the big run had not given back
  // its 100.
  const std::uint64_t y = gate.acquire(50);
  gate.release(x);
  gate.release(y);
}

}  // namespace
}  // namespace tessavolta
