// An open file of the Windows port: reads (sequential, at offsets, and past a
// failing page), the share lock that keeps writers off and its release, the
// stamps and the named streams, all by the handle.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/file_system.h"

namespace tandrel::platform::win32 {

class Win32Handle : public FileHandle {
 public:
  Win32Handle(HANDLE h, WriteGuard guard, bool may_delete, DWORD delete_refusal = 0)
      : h_(h), guard_(guard), may_delete_(may_delete), delete_refusal_(delete_refusal) {}
  Win32Handle(const Win32Handle&) = delete;
  Win32Handle& operator=(const Win32Handle&) = delete;
  ~Win32Handle() override;

  HANDLE raw() const { return h_; }
  // Opened with DELETE access, so that it can be renamed and deleted itself.
  bool may_delete() const { return may_delete_; }
  // Why DELETE access could not be had, when it could not.
  DWORD delete_refusal() const { return delete_refusal_; }

  // The size as the open found it, when the opener measured the file: no
  // call then. A guarded handle keeps every writer off, and what decides a
  // deletion is the stamp asked afresh (Stamp), never this.
  std::uint64_t Length() override;
  void SetLength(std::uint64_t n) { length_ = n; }
  void Rewind() override;
  std::optional<FileStamp> Stamp() override;
  std::int64_t StampTickNs() override;
  bool OnView() override;

  WriteGuard Guard() const override { return guard_; }
  // No writer can open the file while this handle, which shares no writing,
  // is open: the share lock holds until it is let go.
  bool GuardHeld() override { return guard_ == WriteGuard::ShareLock && !released_; }
  // A share mode cannot be changed on an open handle: the file is opened again
  // through this handle (never through its path) with full sharing, and the
  // locking handle closed. Should that fail, the lock stays until the handle
  // is closed; a writer meanwhile fails with a sharing violation, it does not
  // wait.
  void ReleaseGuard() override;

  std::optional<Metadata> ReadMetadata() override;

  std::size_t Read(void* buffer, std::size_t n) override;
  // The handle is synchronous: the system serialises calls on it, so
  // threads sharing it read one after another, not side by side. An
  // OVERLAPPED offset also moves the handle's position, which ReadAt's
  // callers never use at the same time.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override;
  // A failed ReadFile says nothing sure about how far it got, so after a
  // failure the same bytes are read again from where the call began, a page
  // at a time, up to the page that fails.
  std::size_t ReadAhead(void* buffer, std::size_t n) override;

 private:
  HANDLE h_;
  WriteGuard guard_;
  bool may_delete_;
  DWORD delete_refusal_;
  bool released_ = false;
  std::optional<std::uint64_t> length_;
  std::optional<std::int64_t> tick_ns_;
  std::optional<bool> view_;
};

}  // namespace tandrel::platform::win32
