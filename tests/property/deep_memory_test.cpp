// A tree thousands of folders deep, walked, listed and removed on a thread
// whose stack is far too small for one call frame per level: neither the walk
// nor the folder listing may recurse.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "support/rig.h"

namespace tandrel::testing {
namespace {

// Runs `work` on a thread with a stack of `bytes`.
void OnSmallStack(std::size_t bytes, std::function<void()> work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(Depth, SixHundredLevelsOnA32KiBStack) {
  // One call frame per level would take several times the stack given.
  constexpr int kDepth = 600;
  Rig r;
  r.Roots("/o/", "/b/");
  r.DeleteOn(/*original=*/false, /*recycle=*/false, /*remove_folders=*/true);
  std::string o = "/o", b = "/b";
  for (int i = 0; i < kDepth; ++i) {
    o += "/d";
    b += "/d";
  }
  r.fs.AddFile(o + "/deep", "bottom");
  r.fs.AddFile(b + "/deep", "bottom");

  OnSmallStack(32 * 1024, [&] { r.engine.Run(); });

  EXPECT_EQ(r.s.first_pass_file_count, 1);
  EXPECT_EQ(r.s.counters.deleted, 1);
  EXPECT_EQ(r.s.counters.removed_folders, kDepth);
  EXPECT_EQ(r.s.folder_count, kDepth + 1);
  EXPECT_TRUE(r.fs.Exists("/b"));
  EXPECT_FALSE(r.fs.Exists("/b/d"));
  EXPECT_EQ(r.fs.Contents(o + "/deep"), std::optional<std::string>("bottom"));
}

}  // namespace
}  // namespace tandrel::testing
