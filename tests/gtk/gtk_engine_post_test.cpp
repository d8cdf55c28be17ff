// The Linux engine's task queue: a task runs on the loop thread after the
// event that posted it, wherever it was posted from.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/gtk_engine.h"

namespace shell::gtk {
namespace {

struct LoopFixture {
  GtkEngine engine;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::vector<std::string> order;
  std::thread::id loop_thread = std::this_thread::get_id();
  ~LoopFixture() { g_main_loop_unref(loop); }

  // Runs `event` as an event of the loop, then the loop until a task quits it
  // (or 5 s pass: a task that never ran fails the test).
  template <typename Event>
  void run(Event event) {
    auto* boxed = new Event(std::move(event));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<Event*>(data))();
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<Event*>(data); });
    g_timeout_add_seconds(5, [](gpointer data) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(data));
      return G_SOURCE_REMOVE;
    }, loop);
    g_main_loop_run(loop);
  }
};

TEST(GtkEnginePost, ATaskPostedDuringAnEventRunsAfterIt) {
  LoopFixture f;
  f.run([&f] {
    f.order.push_back("event begins");
    EXPECT_TRUE(f.engine.post([&f] {
      f.order.push_back("task");
      g_main_loop_quit(f.loop);
    }));
    f.order.push_back("event ends");
  });
  EXPECT_EQ(f.order, (std::vector<std::string>{"event begins", "event ends", "task"}));
}

TEST(GtkEnginePost, ATaskPostedFromAnotherThreadRunsOnTheLoopThread) {
  LoopFixture f;
  std::thread::id ran_on;
  std::thread poster;
  f.run([&] {
    poster = std::thread([&] {
      EXPECT_TRUE(f.engine.post([&] {
        ran_on = std::this_thread::get_id();
        f.order.push_back("task");
        g_main_loop_quit(f.loop);
      }));
    });
  });
  poster.join();
  EXPECT_EQ(f.order, (std::vector<std::string>{"task"}));
  EXPECT_EQ(ran_on, f.loop_thread);
}

}  // namespace
}  // namespace shell::gtk
