/*
 * Turns open handles and raw system error codes into the facts the rest of the port decides on:
 * stamps, sameness of two files, whether a reparse point leads elsewhere, and error numbers with
 * their text. StampOf, TagInfo and SameObject ask the handle, so a rename in between does not
 * change which file they describe; LeadsElsewhere and InformationFollowingLinks open a path first.
 * Nothing is kept between calls, and a failed query comes back as an empty result, not as an
 * exception.
 */
#include "platform/win32/win32_handle.h"

#include <cstring>

#include "platform/win32/win32_file_system.h"
#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {

std::string SystemErrorText(DWORD error) {
  wchar_t* text = nullptr;
  // The system allocates the buffer, hence the cast of the pointer's address and the LocalFree
  // below. Inserts are ignored because there are no arguments to fill a %1 in a message.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n && text ? std::wstring(text, n) : L"";
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
  // Never empty: a code without a message, say 99999, gives "system error 99999".
  if (w.empty()) w = L"system error " + std::to_wstring(error);
  return Wtf8FromWide(w);
}

FileError Failure(DWORD error) { return FileError{ErrorNumberFor(error), SystemErrorText(error)}; }

std::optional<FILE_ATTRIBUTE_TAG_INFO> TagInfo(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof(info))) {
    return std::nullopt;
  }
  if (!IsReparse(info.FileAttributes)) info.ReparseTag = 0;
  return info;
}

bool LeadsElsewhere(const std::wstring& extended) {
  HANDLE h = CreateFileW(extended.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // A point that cannot be opened or queried counts as leading elsewhere, so Identity reports a
  // link when in doubt.
  if (h == INVALID_HANDLE_VALUE) return true;
  const auto tag = TagInfo(h);
  CloseHandle(h);
  return !tag || (IsReparse(tag->FileAttributes) && IsNameSurrogate(tag->ReparseTag));
}

std::optional<FileStamp> StampOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
  FileStamp s;
  s.volume = info.dwVolumeSerialNumber;
  s.index = Join(info.nFileIndexHigh, info.nFileIndexLow);
  s.size = IsDir(info.dwFileAttributes) ? 0 : Join(info.nFileSizeHigh, info.nFileSizeLow);
  s.links = info.nNumberOfLinks;
  s.mtime_ns = NsSince1970(static_cast<std::int64_t>(
      Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)));
  // Stands unless the query below succeeds; ctime_ns then tells no more than the write time.
  s.ctime_ns = s.mtime_ns;
  // The change time is not in the older call; any change to the file, its
  // attributes or its streams moves it, and no program can set it back.
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof(basic))) {
    s.mtime_ns = NsSince1970(basic.LastWriteTime.QuadPart);
    s.ctime_ns = NsSince1970(basic.ChangeTime.QuadPart);
  }
  return s;
}

bool SameObject(HANDLE a, HANDLE b) {
  FILE_ID_INFO ia{};
  FILE_ID_INFO ib{};
  // The 128-bit ids are compared only when both handles give one; otherwise the volume and 64-bit
  // index of the stamps decide, and a missing stamp means not the same.
  if (GetFileInformationByHandleEx(a, FileIdInfo, &ia, sizeof(ia)) &&
      GetFileInformationByHandleEx(b, FileIdInfo, &ib, sizeof(ib))) {
    return ia.VolumeSerialNumber == ib.VolumeSerialNumber &&
           std::memcmp(ia.FileId.Identifier, ib.FileId.Identifier, sizeof(ia.FileId)) == 0;
  }
  const auto sa = StampOf(a);
  const auto sb = StampOf(b);
  return sa && sb && sa->SameFile(*sb);
}

HANDLE OpenForInformation(const std::wstring& extended) {
  // Access 0 asks for attributes only, so a file whose data may not be read can still be queried.
  // Backup semantics are needed to open a folder.
  return CreateFileW(extended.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<BY_HANDLE_FILE_INFORMATION> InformationFollowingLinks(const std::wstring& extended) {
  Handle h(OpenForInformation(extended));
  if (!h.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  return info;
}

// 0xA000000C (symbolic link) has the bit, 0x80000013 (deduplication) has not.
bool IsNameSurrogate(unsigned long tag) { return (tag & kNameSurrogateBit) != 0; }

EntryKind KindFromAttributes(unsigned long attrs, unsigned long tag) {
  // The attribute is tested first, since the tag means nothing without it.
  const bool leads_elsewhere = IsReparse(attrs) && IsNameSurrogate(tag);
  if (IsDir(attrs)) return leads_elsewhere ? EntryKind::FolderLink : EntryKind::Folder;
  return leads_elsewhere ? EntryKind::Link : EntryKind::File;
}

int ErrorNumberFor(unsigned long e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
      return kErrFileNotFound;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kErrDiskFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_DELETE_PENDING:
    case ERROR_CANT_ACCESS_FILE:
      return kErrPathAccess;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return kErrPathNotFound;
    // ERROR_HANDLE_EOF would end here too, so ReadAt tests for it before mapping the code.
    default:
      return kErrUnexpected;
  }
}

}  // namespace tandrel::platform::win32
