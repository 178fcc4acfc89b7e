/*
 * Runs the build function on a new thread and waits for it. The two threads share a ContextJob on
 * the caller's stack: the new thread fills it in and the caller reads it after the join, so no
 * lock is needed. A failure is recorded in the job, and the caller then ends the process.
 */
#include "platform/shell/context_thread.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>

namespace tessavolta {
namespace {

struct ContextJob {
  const std::function<platform::AppContext()>* build = nullptr;
  std::optional<platform::AppContext> context;
  bool failed = false;
};

void* create_context(void* data) {
  // Linux allows 15 characters here; a longer name would be refused and not set.
  pthread_setname_np(pthread_self(), "create-app-ctx");
  auto* job = static_cast<ContextJob*>(data);
  // An exception leaving the thread function would terminate the process, so it becomes a flag.
  try {
    job->context = (*job->build)();
  } catch (const std::exception& e) {
    std::cerr << "the application context could not be built: " << e.what() << std::endl;
    job->failed = true;
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

}  // namespace

platform::AppContext build_context_on_thread(const std::function<platform::AppContext()>& build) {
  ContextJob job;
  job.build = &build;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStackBytes);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, create_context, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(err) << std::endl;
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  if (job.failed || !job.context) {
    std::cerr << "failed to create the generated application context during creation" << std::endl;
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace tessavolta
