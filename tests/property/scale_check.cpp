// Scale check of the walk: trees of up to a million files in the in-memory
// file system, walked by a whole run (every counterpart present and equal,
// so that the report does not grow). The heap in use is sampled while the
// run goes on; what the run itself holds must follow the folders waiting in
// its queue, not the files. Prints its figures; exits 1 when the memory of
// the big tree is out of line with that of a tree of the same folders and a
// tenth of the files.
//
//   tandrel_scale_check [FILES]      (default 1000000)
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/engine.h"
#include "support/fakes.h"
#include "support/memory_fs.h"

namespace {

using namespace tandrel;

// A window that keeps nothing but what it shows now (the recording fake of
// the tests keeps every write, which is the very growth looked for here).
class PlainDisplay : public ui::RunDisplay {
 public:
  void SetPanelVisible(ui::Panel, bool) override {}
  void SetCaption(ui::Label label, std::string_view text, bool) override {
    captions_[static_cast<int>(label)] = text;
  }
  std::string Caption(ui::Label label) const override { return captions_[static_cast<int>(label)]; }
  void ShowCurrentFolder(std::string_view text) override {
    SetCaption(ui::Label::CurrentFolder, text, false);
  }
  void ShowCurrentFile(std::string_view text) override {
    SetCaption(ui::Label::CurrentFile, text, false);
  }
  void ShowFolderPath(std::string_view text) override {
    SetCaption(ui::Label::FolderPath, text, false);
  }
  void SetProgressMax(std::int64_t) override {}
  void SetProgressValue(std::int64_t) override {}
  void HideMainWindow() override {}
  void ShowMainWindow() override {}

 private:
  std::string captions_[16];
};

struct Rig {
  testing::MemoryFs fs;
  testing::MemoryClipboard clipboard;
  testing::ScriptedBoxes boxes;
  testing::ScriptedPump pump;
  testing::FixedClock clock;
  PlainDisplay display;
  run::Session s;
  ui::RunPresenter presenter{display, boxes, clipboard, text::Texts(text::Language::Japanese)};
  run::Engine engine{s, run::Ports{fs, pump, clock, presenter}};
};

std::size_t HeapInUse() {
  const struct mallinfo2 mi = ::mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

struct Figures {
  std::int64_t files = 0, folders = 0, checked = 0;
  std::size_t peak_growth = 0;  // heap above what the tree itself takes
  double seconds = 0;
};

// `folders` folders under the root, each with `per_folder` empty files; the
// backup root is the same tree under a second name.
Figures Walk(std::int64_t folders, std::int64_t per_folder) {
  Figures f;
  f.files = folders * per_folder;
  f.folders = folders;
  Rig r;
  r.fs.keep_opened_paths = false;
  for (std::int64_t d = 0; d < folders; ++d) {
    const std::string dir = "/o/folder " + std::to_string(d) + "/";
    r.fs.AddFolder(dir);
    for (std::int64_t i = 0; i < per_folder; ++i)
      r.fs.AddFile(dir + "file " + std::to_string(i), "");
  }
  r.fs.AddAlias("/o", "/b");
  r.s.original_root = "/o/";
  r.s.backup_root = "/b/";

  const std::size_t base = HeapInUse();
  std::size_t peak = base;
  r.pump.on_call = [&](std::int64_t call) {
    if (call % 512 == 0) {
      const std::size_t now = HeapInUse();
      if (now > peak) peak = now;
    }
  };
  const auto t0 = std::chrono::steady_clock::now();
  r.engine.Run();
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.checked = r.s.first_pass_file_count;
  f.peak_growth = peak - base;
  if (r.s.counters.missing + r.s.counters.different + r.s.counters.read_errors != 0) {
    std::printf("unexpected findings in the scale tree\n");
    std::exit(1);
  }
  return f;
}

void Print(const char* name, const Figures& f) {
  std::printf(
      "[scale] %-34s %8lld files in %6lld folders: %8lld checked in %6.2f s (%9.0f files/s), "
      "heap of the run at most %8.1f KiB (%6.1f bytes per folder, %5.2f bytes per file)\n",
      name, static_cast<long long>(f.files), static_cast<long long>(f.folders),
      static_cast<long long>(f.checked), f.seconds, static_cast<double>(f.checked) / f.seconds,
      static_cast<double>(f.peak_growth) / 1024,
      static_cast<double>(f.peak_growth) / static_cast<double>(f.folders),
      static_cast<double>(f.peak_growth) / static_cast<double>(f.files));
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t files = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const std::int64_t folders = 1000;
  const std::int64_t per_folder = files / folders > 0 ? files / folders : 1;

  const Figures big = Walk(folders, per_folder);
  Print("the big tree", big);
  const Figures tenth = Walk(folders, per_folder / 10 > 0 ? per_folder / 10 : 1);
  Print("same folders, a tenth of the files", tenth);
  const Figures many = Walk(folders * 10, per_folder / 10 > 0 ? per_folder / 10 : 1);
  Print("ten times the folders", many);

  struct rusage ru {};
  ::getrusage(RUSAGE_SELF, &ru);
  std::printf("[scale] peak resident size of the process (trees included): %.0f MiB\n",
              static_cast<double>(ru.ru_maxrss) / 1024);

  bool ok = big.checked == big.files && tenth.checked == tenth.files && many.checked == many.files;
  // Ten times the files in the same folders: the run's own memory may grow by
  // the longer listing of one folder, never by the number of files.
  const std::size_t listing_slack = static_cast<std::size_t>(per_folder) * 128 + (64 << 10);
  if (big.peak_growth > 2 * tenth.peak_growth + listing_slack) {
    std::printf("[scale] FAILED: the run's memory grows with the files, not the pending folders\n");
    ok = false;
  }
  std::printf("[scale] %s\n", ok ? "memory follows the pending folders" : "FAILED");
  return ok ? 0 : 1;
}
