// What the contract tests of the file-system port need of each port they run
// over: the port itself, a fresh folder of the test's own to build in, and
// the platform's own ways of making and changing what the port is then asked
// about (never through the port). Paths given here are relative to that
// folder and use '/'; Path() spells them as the port does.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tandrel::testing {

class PortUnderTest {
 public:
  virtual ~PortUnderTest() = default;

  virtual platform::FileSystem& fs() = 0;

  // `rel` below the test's folder, with the port's separator; "" is the
  // folder itself (ending with the separator), and a trailing '/' stays.
  virtual std::string Path(std::string_view rel) const = 0;
  // The root of the volume (or file system) that holds the test's folder.
  virtual std::string VolumeRoot() const = 0;

  virtual void File(std::string_view rel, std::string_view data) = 0;
  virtual void Folder(std::string_view rel) = 0;
  virtual bool Exists(std::string_view rel) const = 0;
  virtual std::string Read(std::string_view rel) const = 0;
  // Every name in the folder `rel`, "." and ".." left out, private ones too.
  virtual std::set<std::string> Names(std::string_view rel) const = 0;
  // Moves an entry to a free name in a folder that is there.
  virtual void Rename(std::string_view from, std::string_view to) = 0;
  // Removes an empty folder by its path, as the system does it (any link on
  // the way followed).
  virtual bool RemoveFolderByPath(std::string_view rel) = 0;
  // Sets the modification time (ns since 1970).
  virtual void SetModified(std::string_view rel, std::int64_t ns) = 0;
  // A file of `size` zero bytes that takes no room; false when the file
  // system has none to give.
  virtual bool SparseFile(std::string_view rel, std::uint64_t size) = 0;

  // Why no symbolic link can be made here; empty when one can.
  virtual std::string WhyNoLinks() const = 0;
  // A symbolic link at `rel` that leads to `target` (relative to the test's
  // folder; it need not exist). Its text names the target.
  virtual void Link(std::string_view target, std::string_view rel) = 0;
  // Why two links that lead to each other cannot be made; empty when they can.
  virtual std::string WhyNoLinkLoops() const = 0;
  // Why a file cannot be given a second name; empty when it can.
  virtual std::string WhyNoHardLinks() const = 0;
  virtual void HardLink(std::string_view existing, std::string_view rel) = 0;

  // Whether a file may be called `name` here.
  virtual bool CanHoldName(std::string_view name) const = 0;
  // Why a name of 300 characters is not refused; empty when it is.
  virtual std::string WhyNoNameLimit() const = 0;
  // How fine the modification times are kept.
  virtual std::int64_t StampResolutionNs() const = 0;
  // What RemoveCompared answers when the root is no longer the folder that
  // was resolved at the start: the ports tell it each in their own words.
  virtual platform::DeleteReason RootNoLongerResolved() const = 0;
  // And when the kept copy's name is gone before the victim was moved.
  virtual platform::DeleteReason KeptCopyGone() const = 0;
};

}  // namespace tandrel::testing
