// Listing a folder and looking up one path on Windows: the kinds of the
// entries by their attributes and reparse tags, and where a link leads.
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32/long_path.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_set_aside.h"
#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {
namespace {

// A reparse point that is not a folder (a file symbolic link, or a file with a
// filter's reparse data): what it resolves to decides its kind and size. A link
// that leads nowhere is Other.
EntryInfo ResolveFileReparse(const std::wstring& extended) {
  EntryInfo out;
  const auto info = InformationFollowingLinks(extended);
  if (!info) {
    out.kind = EntryKind::Link;
  } else if (IsDir(info->dwFileAttributes)) {
    out.kind = EntryKind::FolderLink;
  } else {
    out.size = Join(info->nFileSizeHigh, info->nFileSizeLow);
  }
  return out;
}

EntryInfo InfoFromAttributes(DWORD attrs, DWORD size_high, DWORD size_low,
                             const std::wstring& extended) {
  // A reparse point whose tag cannot be read is taken for a link.
  const DWORD tag = IsReparse(attrs) && LeadsElsewhere(extended) ? kNameSurrogateBit : 0;
  const EntryKind kind = KindFromAttributes(attrs, tag);
  if (kind == EntryKind::Link) return ResolveFileReparse(extended);
  EntryInfo info;
  info.kind = kind;
  if (kind == EntryKind::File) info.size = Join(size_high, size_low);
  return info;
}

class Win32Listing : public DirListing {
 public:
  Win32Listing(HANDLE h, const WIN32_FIND_DATAW& first, std::wstring folder, bool hide_aside)
      : h_(h), data_(first), folder_(std::move(folder)), hide_aside_(hide_aside) {}
  Win32Listing(const Win32Listing&) = delete;
  Win32Listing& operator=(const Win32Listing&) = delete;
  ~Win32Listing() override {
    if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
  }

  bool Next(DirEntry& out) override {
    if (h_ == INVALID_HANDLE_VALUE) return false;
    if (!first_pending_ && !FindNextFileW(h_, &data_)) return false;
    first_pending_ = false;
    std::wstring_view name(data_.cFileName, wcsnlen(data_.cFileName, MAX_PATH));
    // Files moved aside are not listed: those of a run still going are its
    // own, the others were given back or are told of already.
    while (hide_aside_ && Hidden(name)) {
      if (!FindNextFileW(h_, &data_)) return false;
      name = std::wstring_view(data_.cFileName, wcsnlen(data_.cFileName, MAX_PATH));
    }
    out.name = Wtf8FromWide(name);
    // For a reparse point, dwReserved0 holds its tag. A link that is no
    // folder is told apart from one to a folder by what it resolves to.
    EntryKind kind = KindFromAttributes(data_.dwFileAttributes, data_.dwReserved0);
    if (kind == EntryKind::Link &&
        ResolveFileReparse(folder_ + std::wstring(name)).kind == EntryKind::FolderLink) {
      kind = EntryKind::FolderLink;
    }
    out.kind = kind;
    return true;
  }

  // The folder opened once more, for its identity: a folder that Wine shows
  // for a Unix link is the folder the link leads to.
  std::optional<FileStamp> Identity() override {
    Handle h(OpenForInformation(WithoutTrailingSeparator(folder_)));
    if (!h.valid()) return std::nullopt;
    return StampOf(h.get());
  }

 private:
  HANDLE h_;
  WIN32_FIND_DATAW data_;
  std::wstring folder_;  // extended form, ends with a backslash
  bool first_pending_ = true;
  bool hide_aside_ = false;
};

// "Not there" is a name or a folder on the way that does not exist (or is a
// file), or a name that cannot exist (a wildcard in it); any other failure
// is a look-up that could not be made.
std::optional<EntryInfo> LookupFailure(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ||
      error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME) {
    return std::nullopt;
  }
  EntryInfo info;
  info.kind = EntryKind::Unreadable;
  info.error = SystemErrorText(error);
  return info;
}

// The reparse point itself, read as its tag and substitute name.
std::optional<EntryInfo> LinkInfo(const std::wstring& target) {
  Handle h(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return LookupFailure(GetLastError());
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(h.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                       static_cast<DWORD>(data.size()), &got, nullptr)) {
    return LookupFailure(GetLastError());
  }
  EntryInfo info;
  info.kind = EntryKind::Link;
  info.link = LinkFromReparseData(data.data(), got);
  return info;
}

}  // namespace

std::string LinkFromReparseData(const unsigned char* data, std::size_t size) {
  const auto u16 = [&](std::size_t at) -> unsigned {
    return at + 2 <= size ? static_cast<unsigned>(data[at] | (data[at + 1] << 8)) : 0u;
  };
  const auto u32 = [&](std::size_t at) -> unsigned long {
    return at + 4 <= size ? static_cast<unsigned long>(u16(at)) |
                                (static_cast<unsigned long>(u16(at + 2)) << 16)
                          : 0ul;
  };
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto hex = [&](std::size_t from, std::size_t to) {
    std::string h;
    for (std::size_t i = from; i < to && i < size; ++i) {
      h += kDigits[data[i] >> 4];
      h += kDigits[data[i] & 0x0F];
    }
    return h;
  };
  if (size < 8) return "?" + hex(0, size);
  const unsigned long tag = u32(0);
  std::string out = hex(0, 4);  // the tag, as its bytes stand
  out += ':';
  const std::size_t length = std::min<std::size_t>(u16(4), size - 8);
  // Symbolic links and junctions (mount points) keep the substitute name at
  // an offset into the path buffer, which begins after a flags word for
  // symbolic links only.
  const bool symlink = tag == IO_REPARSE_TAG_SYMLINK;
  if (symlink || tag == IO_REPARSE_TAG_MOUNT_POINT) {
    const std::size_t buffer = symlink ? 20 : 16;
    const std::size_t offset = u16(8);
    const std::size_t bytes = u16(10);
    if (length >= buffer - 8 && buffer + offset + bytes <= 8 + length && bytes % 2 == 0) {
      std::wstring name;
      for (std::size_t i = 0; i < bytes; i += 2)
        name.push_back(static_cast<wchar_t>(u16(buffer + offset + i)));
      if (symlink) out += (u32(16) & 1) != 0 ? "relative:" : "absolute:";
      return out + Wtf8FromWide(name);
    }
  }
  // Any other layout: its bytes are what it says.
  return out + hex(8, 8 + length);
}

std::unique_ptr<DirListing> Win32FileSystem::List(std::string_view folder) {
  // The folders held for opens serve the files of one folder of the walk at
  // a time; a new listing starts them afresh, so that a folder renamed or
  // replaced meanwhile is never opened in through an old handle for long.
  ForgetFolders();
  std::optional<std::wstring> dir = SystemPath(folder);
  if (!dir) return nullptr;
  if (dir->back() != L'\\') dir->push_back(L'\\');
  // What a run that ended halfway left aside here is back under its name
  // before any entry is handed out.
  GiveBackIn(folder);
  const std::wstring pattern = *dir + L"*";
  WIN32_FIND_DATAW data;
  std::memset(&data, 0, sizeof(data));
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
    // Systems before Windows 7 know neither the basic level nor large fetch.
    h = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr,
                         0);
  }
  if (h == INVALID_HANDLE_VALUE) {
    // A folder with no entries at all (a drive root has no "." and "..") is an
    // empty listing; anything else means it cannot be searched.
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return nullptr;
    const DWORD attrs = GetFileAttributesW(dir->c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !IsDir(attrs)) return nullptr;
  }
  return std::make_unique<Win32Listing>(h, data, *dir, set_aside_ != nullptr);
}

std::optional<EntryInfo> Win32FileSystem::Lookup(std::string_view path) {
  const std::optional<std::wstring> sys = SystemPath(path);
  if (!sys) return std::nullopt;
  const bool names_folder = path.back() == '\\' || IsVolumeRoot(*sys);
  const std::wstring target = WithoutTrailingSeparator(*sys);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD err = GetLastError();
    // Nothing there: it may lie aside, left by a run that ended halfway.
    const std::size_t cut = path.find_last_of('\\', path.size() - 2);
    if (err != ERROR_FILE_NOT_FOUND || cut == std::string_view::npos ||
        !GiveBackIn(path.substr(0, cut + 1))) {
      return LookupFailure(err);
    }
    if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data))
      return LookupFailure(GetLastError());
  }
  if (!names_folder && IsReparse(data.dwFileAttributes) && LeadsElsewhere(target))
    return LinkInfo(target);
  const EntryInfo info =
      InfoFromAttributes(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, target);
  if (names_folder && info.kind != EntryKind::Folder && info.kind != EntryKind::FolderLink) {
    return std::nullopt;
  }
  return info;
}

std::optional<EntryInfo> Win32FileSystem::LookupFollowing(std::string_view path) {
  const std::optional<std::wstring> sys = SystemPath(path);
  if (!sys) return std::nullopt;
  const std::wstring target = WithoutTrailingSeparator(*sys);
  Handle h(OpenForInformation(target));
  if (!h.valid()) {
    const DWORD error = GetLastError();
    // A link that leads nowhere is a link.
    const DWORD attrs = GetFileAttributesW(target.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && IsReparse(attrs) && LeadsElsewhere(target)) {
      // Named as a folder, it leads to none.
      if (path.back() == '\\') return std::nullopt;
      return LinkInfo(target);
    }
    return LookupFailure(error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) return LookupFailure(GetLastError());
  EntryInfo out;
  if (IsDir(info.dwFileAttributes)) {
    const DWORD attrs = GetFileAttributesW(target.c_str());
    out.kind = attrs != INVALID_FILE_ATTRIBUTES && IsReparse(attrs) && LeadsElsewhere(target)
                   ? EntryKind::FolderLink
                   : EntryKind::Folder;
  } else if (path.back() == '\\') {
    return std::nullopt;  // a path ending with the separator names a folder
  } else {
    out.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  }
  return out;
}

}  // namespace tandrel::platform::win32
