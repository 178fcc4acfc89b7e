// The pool of a long job's encodes: workers take tasks in order, report
// progress with the shared counters, and stop at the first failure.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "export/output_guard.h"
#include "export/paths/long_job.h"
#include "export/progress.h"
#include "export/result.h"
#include "export/session.h"
#include "export/tool/encode.h"
#include "export/tool/tool_run.h"
#include "export/tool/tool_failure.h"
#include "probe/picture_cost.h"
#include "process/utf8.h"

namespace tessavolta {

namespace {

struct PoolState {
  explicit PoolState(std::size_t n) : outputs(n), shares(n) {}
  std::atomic<std::size_t> next_index{0};
  std::atomic<std::size_t> completed{0};
  std::atomic<std::size_t> in_flight{0};
  std::mutex failure_mutex;
  std::optional<StepOutcome> first_failure;
  std::mutex outputs_mutex;
  std::vector<std::optional<std::filesystem::path>> outputs;
  // How far each running encode is, and the percent last sent: the
  // workers' messages interleave, and the job's percent never goes back.
  std::mutex progress_mutex;
  std::vector<double> shares;
  double last_fraction = 0.0;
};

// The outcome goes in before the flag goes up, so a raised flag with an
// empty slot (or a cancel first) can only be the user's cancel.
void record_task_failure(PoolState& state, const CancelFlag& cancel, StepOutcome outcome) {
  std::lock_guard lock(state.failure_mutex);
  if (!state.first_failure) state.first_failure = std::move(outcome);
  cancel->store(true, std::memory_order_release);
}

bool failure_recorded(PoolState& state) {
  std::lock_guard lock(state.failure_mutex);
  return state.first_failure.has_value();
}

ExportProgressContext encode_context(std::size_t index, std::size_t n, std::size_t completed, std::size_t in_flight,
                                     const std::string& name) {
  ExportProgressContext context;
  context.phase = "encode_segments";
  context.encode_index = index;
  context.encode_count = n;
  context.encodes_completed = completed;
  context.encodes_in_flight = in_flight;
  context.message = name;
  return context;
}

// A feed's pipe goes when the encode that read it is over. Its picture may
// serve other pieces of the same clip and stays with the job's folder.
struct FeedPipes {
  const std::vector<MoveFeed>& feeds;
  ~FeedPipes() {
    for (const MoveFeed& feed : feeds) {
      std::error_code ec;
      std::filesystem::remove(feed.pipe, ec);
    }
  }
};

// Each picture is made once, by the first feed that needs it or ahead of
// it by the prefetch; another that needs it meanwhile waits for that run
// and shares its outcome.
class Pictures {
 public:
  std::optional<StepOutcome> make(const ParallelEncode& job, const MoveLayer& layer) {
    const std::shared_ptr<Slot> slot = slot_of(layer);
    std::lock_guard lock(slot->mutex);
    run_once(job, layer, *slot);
    return slot->failure;
  }

  // Makes the picture unless it is made or being made; false when it
  // failed.
  bool prefetch(const ParallelEncode& job, const MoveLayer& layer) {
    const std::shared_ptr<Slot> slot = slot_of(layer);
    std::unique_lock lock(slot->mutex, std::try_to_lock);
    if (!lock.owns_lock()) return true;
    run_once(job, layer, *slot);
    return !slot->failure;
  }

 private:
  struct Slot {
    std::mutex mutex;
    bool tried = false;
    std::optional<StepOutcome> failure;
  };

  std::shared_ptr<Slot> slot_of(const MoveLayer& layer) {
    std::lock_guard lock(mutex_);
    auto& entry = slots_[layer.picture];
    if (!entry) entry = std::make_shared<Slot>();
    return entry;
  }

  static void run_once(const ParallelEncode& job, const MoveLayer& layer, Slot& slot) {
    if (slot.tried) return;
    slot.tried = true;
    const FfmpegStep step{job.ffmpeg, layer.picture_command,     layer.picture, kPoolPollInterval,
                          job.label,  SystemErrorStyle::Labelled};
    // The decode waits for room beside every other picture being decoded
    // in the process (thumbnails made meanwhile too).
    const AdmittedCost admitted(picture_decode_gate(),
                                picture_run_cost({picture_file_cost_bytes(layer.source, layer.reduction)}));
    StepOutcome made = run_ffmpeg_step(step, job.cancel, [](std::uint64_t) {});
    if (!made.ok()) slot.failure = std::move(made);
  }

  std::mutex mutex_;
  std::map<std::filesystem::path, std::shared_ptr<Slot>> slots_;
};

// The threads that write a run's feeds; stopped and joined when the run is
// over, however it ended (a killed reader ends their writes).
struct FeedThreads {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  template <typename F>
  void start(F&& body) {
    threads.emplace_back(std::forward<F>(body));
  }
  ~FeedThreads() {
    stop.store(true, std::memory_order_release);
    for (auto& t : threads) t.join();
  }
};

// The encodes whose files are read back, in the order they were made; one
// thread takes them while the next encodes run, so that only the last ones
// are left when the encodes are done (to the job's tail, which reads them
// beside the join, or else to this thread, which the join waits for).
class ReadBackQueue {
 public:
  void add(std::size_t task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(task);
    ready_.notify_one();
  }
  // No more will come: the reader ends once it has taken what there is.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  // Kept from the reader for the caller: the files of the encodes that
  // ended once none was left to start.
  void leave(std::size_t task) {
    std::lock_guard lock(mutex_);
    left_.push_back(task);
  }
  // No more will come, and what the reader has not taken is given to the
  // caller instead, with what was left for it: the reader ends with the
  // file it is reading.
  std::deque<std::size_t> close_and_take_rest() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
    std::deque<std::size_t> rest = std::exchange(tasks_, {});
    rest.insert(rest.end(), left_.begin(), left_.end());
    left_.clear();
    return rest;
  }
  std::optional<std::size_t> take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !tasks_.empty(); });
    if (tasks_.empty()) return std::nullopt;
    const std::size_t task = tasks_.front();
    tasks_.pop_front();
    return task;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::size_t> tasks_;
  std::deque<std::size_t> left_;
  bool closed_ = false;
};

struct Pool {
  const ParallelEncode& job;
  const std::vector<EncodeTask>& tasks;
  std::size_t counted;  // tasks that count in the progress
  PoolState state;
  std::vector<std::size_t> position;  // a counted task's index among them
  std::vector<std::size_t> order;     // the order the workers take the tasks in
  Pictures pictures;
  ReadBackQueue read_backs;

  // Done encodes count whole, running ones by how far they are; the
  // workers' messages interleave, and the job's percent never goes back.
  void report(std::size_t i, std::size_t completed, std::size_t in_flight, double share) {
    const EncodeTask& task = tasks[i];
    if (!task.counts || counted == 0) return;
    std::lock_guard lock(state.progress_mutex);
    state.shares[i] = std::max(state.shares[i], share);
    double sum = 0.0;
    for (double s : state.shares) sum += s;
    const double fraction =
        std::max(state.last_fraction, std::min(sum / static_cast<double>(counted), 1.0) * kEncodeBandEnd);
    state.last_fraction = fraction;
    send_progress(
        job.progress,
        band_progress(job.total_ms, encode_context(position[i], counted, completed, in_flight, task.name), fraction));
  }

  StepOutcome encode(std::size_t i) {
    const EncodeTask& task = tasks[i];
    FeedPipes pipes{task.feeds};
    for (const MoveFeed& feed : task.feeds) {
      if (::mkfifo(feed.pipe.c_str(), 0600) != 0) {
        return StepOutcome::failure(internal_failure(job.label + " Failed to make the frame pipe " +
                                                     lossy_utf8(feed.pipe.string()) + ": " + std::strerror(errno)));
      }
    }
    auto on_out_time = [&](std::uint64_t ms) {
      const double share =
          task.length_ms == 0 ? 0.0 : std::min(static_cast<double>(ms) / static_cast<double>(task.length_ms), 1.0);
      report(i, state.completed.load(), state.in_flight.load(), share);
    };
    const FfmpegStep step{job.ffmpeg,        task.command, task.output,
                          kPoolPollInterval, job.label,    SystemErrorStyle::Labelled};
    // A clip's run is watched like the encode, and stopped by its feed.
    const FeedRuns runs{[&](const FfmpegCommand& command, const std::filesystem::path& output, const CancelFlag& stop) {
                          return run_ffmpeg_step(
                              {job.ffmpeg, command, output, kPoolPollInterval, job.label, SystemErrorStyle::Labelled},
                              stop, [](std::uint64_t) {});
                        },
                        job.label, [&](const MoveLayer& layer) { return pictures.make(job, layer); }};
    StepOutcome out;
    std::vector<std::optional<StepOutcome>> feed_failures(task.feeds.size());
    {
      FeedThreads feeders;
      for (std::size_t k = 0; k < task.feeds.size(); ++k) {
        feeders.start([&, k] { feed_failures[k] = write_move_feed(task.feeds[k], feeders.stop, runs); });
      }
      out = run_ffmpeg_step(step, job.cancel, on_out_time);
    }
    if (out.is_cancel()) return out;
    // A feed fails only of its own accord (a reader gone is no failure of
    // it): its failure is why the encode ended early, whatever the encoder
    // made of its short input.
    for (const auto& failure : feed_failures) {
      if (failure) {
        remove_partial_output(task.output);
        return *failure;
      }
    }
    if (!out.ok()) return out;
    {
      std::lock_guard lock(state.outputs_mutex);
      state.outputs[i] = task.output;
    }
    return StepOutcome::done();
  }

  // Reads back each file that asks for it as it comes, until the workers
  // are done; a damaged one fails the job like its encode would have.
  void read_back_files() {
    while (const auto i = read_backs.take()) {
      if (cancel_requested(job.cancel) || failure_recorded(state)) continue;
      const EncodeTask& task = tasks[*i];
      // Only that every packet decodes is proved here: while encodes run or
      // are still to start (between two of one encoder none is in flight)
      // the processors are theirs, and one thread wastes the least of them;
      // the last file is read on all of them, since the join waits for it.
      const bool encodes_left = state.in_flight.load() > 0 || state.next_index.load() < order.size();
      if (auto damaged = read_back_piece({task.output, *task.read_back}, job.cancel, job.label, encodes_left ? 1 : 0)) {
        record_task_failure(state, job.cancel, std::move(*damaged));
      }
    }
  }

  // Makes the pictures of `prefetch_list` beside the running encodes, so
  // that a worker rarely waits for one before its encode can start; the
  // prefetchers share the list. Stops at the first failure; the encode
  // that needs the picture reports it.
  std::vector<const MoveLayer*> prefetch_list;
  std::atomic<std::size_t> next_prefetch{0};

  void prefetch_pictures() {
    for (;;) {
      const std::size_t k = next_prefetch.fetch_add(1);
      if (k >= prefetch_list.size()) return;
      if (cancel_requested(job.cancel) || failure_recorded(state)) return;
      if (!pictures.prefetch(job, *prefetch_list[k])) return;
    }
  }

  // One task taken by a thread; false when the thread should stop.
  bool run_task(std::size_t i) {
    if (tasks[i].error) {
      record_task_failure(state, job.cancel, StepOutcome::failure(*tasks[i].error));
      return false;
    }
    const std::size_t c = state.completed.load();
    const std::size_t f = state.in_flight.fetch_add(1) + 1;
    report(i, c, f, 0.0);
    StepOutcome outcome;
    try {
      outcome = encode(i);
    } catch (...) {
      state.in_flight.fetch_sub(1);
      throw;
    }
    state.in_flight.fetch_sub(1);
    if (!outcome.ok()) {
      record_task_failure(state, job.cancel, std::move(outcome));
      return false;
    }
    // Counted out of the encodes in flight first: the reader sees whether
    // any still runs beside it. The files of the last encodes, once none is
    // left to start, are left to the job's tail, which reads them on every
    // processor beside the join: read here on one thread beside the last
    // encode still running, one took longer than that encode and the join
    // waited for it.
    if (tasks[i].read_back) {
      if (job.tail && state.next_index.load() >= order.size()) {
        read_backs.leave(i);
      } else {
        read_backs.add(i);
      }
    }
    if (tasks[i].counts) {
      const std::size_t c2 = state.completed.fetch_add(1) + 1;
      report(i, c2, state.in_flight.load(), 1.0);
    }
    return !cancel_requested(job.cancel);
  }

  // A worker: the counted tasks, longest first, as they come.
  void work() {
    if (cancel_requested(job.cancel)) return;
    for (;;) {
      if (failure_recorded(state)) return;
      const std::size_t next = state.next_index.fetch_add(1);
      if (next >= order.size()) return;
      if (!run_task(order[next])) return;
    }
  }

  // Beside the workers: the tasks that do not count (the sound).
  void work_beside() {
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (tasks[i].counts) continue;
      if (cancel_requested(job.cancel) || failure_recorded(state) || !run_task(i)) return;
    }
  }
};

// Pictures made ahead of the feeds at once: a picture's run is one decode
// and one scale, mostly on one processor, and the decode budget bounds
// their memory together. One for every five processors, two at least and
// four at most: on 16 processors two makers fell behind the two encoders
// of a show of short clips, which waited for their pictures.
std::size_t prefetch_threads() { return std::clamp<std::size_t>(available_processors().value_or(1) / 5, 2, 4); }

// The still layers whose pictures the encodes need, in the order they need
// them: the encodes that run at once (each `workers` of the workers'
// `order`) side by side, each layer by the frame it comes on screen.
std::vector<const MoveLayer*> picture_order(const std::vector<EncodeTask>& tasks, const std::vector<std::size_t>& order,
                                            std::size_t workers) {
  struct Need {
    std::size_t round;
    std::uint64_t at;
    const MoveLayer* layer;
  };
  std::vector<Need> needs;
  for (std::size_t k = 0; k < order.size(); ++k) {
    for (const MoveFeed& feed : tasks[order[k]].feeds) {
      for (const MoveLayer& layer : feed.layers) {
        if (!layer.clip) needs.push_back({k / workers, layer.at, &layer});
      }
    }
  }
  std::stable_sort(needs.begin(), needs.end(),
                   [](const Need& a, const Need& b) { return a.round != b.round ? a.round < b.round : a.at < b.at; });
  std::vector<const MoveLayer*> layers;
  layers.reserve(needs.size());
  for (const Need& need : needs) layers.push_back(need.layer);
  return layers;
}

// The workers' order: the longest encodes first, so that the last ones to
// finish are short and no encoder waits long for the others at the end.
std::vector<std::size_t> encode_order(const std::vector<EncodeTask>& tasks) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (tasks[i].counts) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return tasks[a].length_ms > tasks[b].length_ms; });
  return order;
}

std::string describe_exception(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

std::variant<std::vector<std::filesystem::path>, ExportRunResult> encode_in_parallel(
    const ParallelEncode& job, const std::vector<EncodeTask>& tasks) {
  const std::size_t n = tasks.size();
  const auto counted =
      static_cast<std::size_t>(std::count_if(tasks.begin(), tasks.end(), [](const EncodeTask& t) { return t.counts; }));
  std::uint64_t allowed = std::min<std::uint64_t>(segment_encode_concurrency(), static_cast<std::uint64_t>(counted));
  if (job.max_workers > 0) allowed = std::min<std::uint64_t>(allowed, job.max_workers);
  const std::size_t workers = std::max<std::size_t>(1, static_cast<std::size_t>(allowed));
  Pool pool{job, tasks, counted, PoolState(n), std::vector<std::size_t>(n), encode_order(tasks), {}, {}, {}, {}};
  for (std::size_t i = 0, k = 0; i < n; ++i) pool.position[i] = tasks[i].counts ? k++ : 0;
  // The reader of the files made, then the workers, then the threads
  // beside them: the sound, and the pictures from the first moment, a few
  // at a time, so that the feeds find theirs made when their layers come on
  // screen.
  pool.prefetch_list = picture_order(tasks, pool.order, workers);
  const std::size_t beside = 1 + prefetch_threads();
  const std::size_t reader = 0;
  std::vector<std::exception_ptr> faults(1 + workers + beside);
  std::vector<std::thread> threads;
  threads.reserve(1 + workers + beside);
  // Every thread is joined (a stopped one ends within one poll), so none
  // outlives the state it shares; the reader last, once nothing more can
  // come for it to read.
  std::deque<std::size_t> unread;
  const auto join_all = [&] {
    for (std::size_t t = reader + 1; t < threads.size(); ++t) threads[t].join();
    if (job.tail) {
      unread = pool.read_backs.close_and_take_rest();
    } else {
      pool.read_backs.close();
    }
    if (!threads.empty()) threads[reader].join();
  };
  for (std::size_t w = 0; w < 1 + workers + beside; ++w) {
    try {
      threads.emplace_back([&, w] {
        try {
          if (w == reader) {
            pool.read_back_files();
          } else if (w <= workers) {
            pool.work();
          } else if (w == workers + 1) {
            pool.work_beside();
          } else {
            pool.prefetch_pictures();
          }
        } catch (...) {
          faults[w] = std::current_exception();
          job.cancel->store(true, std::memory_order_release);
        }
      });
    } catch (...) {
      // A worker that cannot start stops the others; they end within a poll.
      job.cancel->store(true, std::memory_order_release);
      join_all();
      throw;
    }
  }
  join_all();
  for (const auto& fault : faults) {
    if (fault) return failed_result("Segment encode worker panicked: " + describe_exception(fault));
  }
  {
    std::lock_guard lock(pool.state.failure_mutex);
    const bool flag_up = cancel_requested(job.cancel);
    const auto& first = pool.state.first_failure;
    if (flag_up && (!first || first->is_cancel())) return ExportRunResult::cancelled();
    if (first) return step_failure_result(*first);
  }
  std::vector<std::filesystem::path> files;
  files.reserve(n);
  std::lock_guard lock(pool.state.outputs_mutex);
  for (std::size_t i = 0; i < n; ++i) {
    if (!pool.state.outputs[i]) {
      return failed_result("Segment encode did not produce output for index " + std::to_string(i) + ".");
    }
    files.push_back(*pool.state.outputs[i]);
  }
  if (job.tail) {
    std::vector<ReadBackItem> items;
    for (const std::size_t i : unread) items.push_back({tasks[i].output, *tasks[i].read_back});
    job.tail->start(std::move(items), job.cancel, job.label);
  }
  return files;
}

}  // namespace tessavolta
