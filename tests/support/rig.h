// One engine over the in-memory file system and the recording fakes.
#pragma once

#include "run/engine.h"
#include "support/fakes.h"
#include "support/memory_fs.h"

namespace tandrel::testing {

// The session of a run and the recording fakes it reports to.
struct RunFakes {
  MemoryClipboard clipboard;
  ScriptedBoxes boxes;
  ScriptedPump pump;
  FixedClock clock;
  RecordingDisplay display;
  run::Session s;
  // What the window would show of the run, recorded by the fakes above.
  ui::RunPresenter presenter{display, boxes, clipboard, text::Texts(text::Language::Japanese)};
};

struct Rig : RunFakes {
  explicit Rig(char sep = '/', bool case_insensitive = false) : fs(sep, case_insensitive) {}

  MemoryFs fs;
  run::Engine engine{s, run::Ports{fs, pump, clock, presenter}};

  void Roots(std::string org, std::string back) {
    s.original_root = std::move(org);
    s.backup_root = std::move(back);
  }
  void DeleteOn(bool original, bool recycle = false, bool remove_folders = false) {
    s.options.delete_side = original ? run::Side::Original : run::Side::Backup;
    s.options.use_recycle_bin = recycle;
    s.options.remove_folders = remove_folders;
  }
  void ExistenceOnly() {
    s.options.existence_only = true;
    s.compare_contents = false;
  }
};

}  // namespace tandrel::testing
