/*
 * Checks that build_context_on_thread runs its builder on another, named thread with a large
 * stack, returns the built context, and ends the process when the builder throws.
 */
#include "platform/shell/context_thread.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessavolta {
namespace {

TEST(ContextThread, BuildsOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  char name[16] = {};
  bool other_thread = false;
  pthread_t caller = pthread_self();
  // The builder fills the locals above by reference from the other thread; they are read only
  // after the call has returned.
  platform::AppContext context = build_context_on_thread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    other_thread = !pthread_equal(caller, pthread_self());
    return platform::build_embedded_app_context();
  });
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, kContextThreadStackBytes);
  EXPECT_STREQ(name, "create-app-ctx");
  EXPECT_EQ(context.config.product_name, "Tessavolta");
}

TEST(ContextThreadDeathTest, AFailedBuildEndsTheProcessWithCode101) {
  // EXPECT_EXIT runs the call in a child process, so the test run goes on; the text is matched
  // against the child's stderr.
  EXPECT_EXIT(build_context_on_thread([]() -> platform::AppContext { throw std::runtime_error("no config"); }),
              ::testing::ExitedWithCode(101), "failed to create the generated application context during creation");
}

}  // namespace
}  // namespace tessavolta
