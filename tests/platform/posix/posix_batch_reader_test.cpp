// The io_uring reader of many small files: what it reads, what it leaves to
// the ordinary way, and the switch that turns it off.
#include "platform/posix/posix_batch_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/temp_dir.h"

namespace tandrel::platform {
namespace {

using testing::TempDir;

struct Case {
  std::string name;
  std::size_t capacity;
  bool done;
  std::string got;  // when done
};

std::unique_ptr<BatchReader> Reader() {
  ::unsetenv("TANDREL_NO_URING");
  return NewRingReader();
}

TEST(RingReaderTest, ReadsRegularFilesAndLeavesTheRestUndone) {
  auto reader = Reader();
  if (!reader) GTEST_SKIP() << "io_uring is refused here";
  TempDir dir;
  dir.File("short", "abc");
  dir.File("exact", "abcd");
  dir.File("longer", "abcdefgh");
  dir.File("empty", "");
  dir.File("target", "linked");
  dir.Link("target", "link");
  dir.Folder("folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  const std::vector<Case> cases = {
      {"short", 8, true, "abc"},                              // ends before the buffer does
      {"exact", 4, true, "abcd"},                             // fills it
      {"longer", 5, true, "abcde"},                           // the first bytes only
      {"empty", 4, true, ""},       {"link", 16, false, ""},  // a link is not followed
      {"missing", 4, false, ""},    {"folder", 4, false, ""},
  };
  // More files than one round of the ring takes, each case many times over.
  std::vector<std::vector<unsigned char>> buffers;
  std::vector<BatchRead> reads;
  std::vector<std::string> paths;
  for (int round = 0; round < 12; ++round) {
    for (const Case& c : cases) paths.push_back(dir / c.name);
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Case& c = cases[i % cases.size()];
    buffers.emplace_back(c.capacity);
    BatchRead r;
    r.path = paths[i];
    r.buffer = buffers.back().data();
    r.capacity = c.capacity;
    reads.push_back(r);
  }
  reader->ReadAll(reads);
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const Case& c = cases[i % cases.size()];
    EXPECT_EQ(reads[i].done, c.done) << c.name << " #" << i;
    if (c.done && reads[i].done) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(reads[i].buffer), reads[i].got), c.got)
          << c.name;
    }
  }
  // A FIFO where a file was looked up neither blocks the reader nor brings
  // bytes: the comparison then reads it the ordinary way.
  unsigned char one[4];
  BatchRead fifo;
  const std::string fifo_path = dir / "fifo";
  fifo.path = fifo_path;
  fifo.buffer = one;
  fifo.capacity = sizeof one;
  reader->ReadAll({&fifo, 1});
  EXPECT_TRUE(!fifo.done || fifo.got == 0);
}

TEST(RingReaderTest, LooksAtRegularFilesOnly) {
  auto reader = Reader();
  if (!reader) GTEST_SKIP() << "io_uring is refused here";
  TempDir dir;
  dir.File("short", "abc");
  dir.File("empty", "");
  dir.Link("short", "link");
  dir.Folder("folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"short", 3},
      {"empty", 0},
      {"link", std::nullopt},
      {"folder", std::nullopt},
      {"fifo", std::nullopt},
      {"missing", std::nullopt},
      {"short/x", std::nullopt},
  };
  for (const auto& [name, length] : cases) {
    EXPECT_EQ(reader->RegularFileLength(dir / name), length) << name;
  }
}

// Files of more folders than the reader keeps open, in one round and again
// in the next: each is read in its own folder, with nothing of another.
TEST(RingReaderTest, ReadsEachFileInItsOwnFolder) {
  auto reader = Reader();
  if (!reader) GTEST_SKIP() << "io_uring is refused here";
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    const std::string folder = "f" + std::to_string(i);
    dir.Folder(folder);
    dir.File(folder + "/same", folder);
    paths.push_back(dir / (folder + "/same"));
  }
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::vector<unsigned char>> buffers(paths.size(), std::vector<unsigned char>(8));
    std::vector<BatchRead> reads;
    // The second pass goes backwards, through folders let go of since.
    for (std::size_t k = 0; k < paths.size(); ++k) {
      const std::size_t i = pass == 0 ? k : paths.size() - 1 - k;
      BatchRead r;
      r.path = paths[i];
      r.buffer = buffers[i].data();
      r.capacity = buffers[i].size();
      reads.push_back(r);
    }
    reader->ReadAll(reads);
    for (const BatchRead& r : reads) {
      ASSERT_TRUE(r.done) << r.path;
      const std::string folder(
          r.path.substr(dir.path().size() + 1, r.path.rfind('/') - dir.path().size() - 1));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.buffer), r.got), folder) << r.path;
    }
  }
}

TEST(RingReaderTest, TheEnvironmentTurnsItOff) {
  ::setenv("TANDREL_NO_URING", "1", 1);
  EXPECT_EQ(NewRingReader(), nullptr);
  ::unsetenv("TANDREL_NO_URING");
}

}  // namespace
}  // namespace tandrel::platform
