// One engine over the in-memory file system and the recording fakes.
#pragma once

#include "run/engine.h"
#include "support/fakes.h"
#include "support/memory_fs.h"

namespace tandrel::testing {

struct Rig {
  explicit Rig(char sep = '/', bool case_insensitive = false) : fs(sep, case_insensitive) {}

  MemoryFs fs;
  MemoryClipboard clipboard;
  ScriptedBoxes boxes;
  ScriptedPump pump;
  FixedClock clock;
  RecordingDisplay display;
  run::Session s;
  run::Engine engine{s, run::Ports{fs, clipboard, boxes, pump, clock, display}};

  void Roots(std::string org, std::string back) {
    s.OrgFolder = std::move(org);
    s.BackFolder = std::move(back);
  }
  void DeleteOn(bool original, bool recycle = false, bool remove_folders = false) {
    s.Options.OptDoNotDelete = false;
    s.Options.OptionDelOrg = original;
    s.Options.OptionDelBack = !original;
    s.Options.ChkUseRecycle = recycle;
    s.Options.ChkRemoveFolder = remove_folders;
  }
  void ExistenceOnly() {
    s.Options.ChkDoNotCompare = true;
    s.CompareContents = false;
  }
};

}  // namespace tandrel::testing
