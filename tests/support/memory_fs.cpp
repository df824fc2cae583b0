/*
 * Keeps a whole file system as a tree of shared nodes, which tests fill and change while the
 * engine reads it through the platform ports. Paths are resolved name by name from one top node;
 * FindEntry stops at a link, Find goes on to its target, and FindBelow refuses links under a root.
 * The port calls report through Note before they look at the tree, so a test callback can change
 * it at that very moment. Scripted faults sit on the nodes, and open handles share their node, so
 * later changes show through them.
 */
#include "support/memory_fs.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace tandrel::testing {

using platform::EntryKind;
using platform::FileError;

// The folder value is zero and is the default of Node::type, so a freshly made node is a folder
// until Make gives it another type.
enum NodeType { kFolder = 0, kFile = 1, kLink = 2, kOther = 3 };

// One file, folder, link or special file. A node has no name of its own: names belong to the
// parent, so one node can stand under several names, and it lives as long as a parent, a link or
// an open handle holds it.
struct MemoryFs::Node {
  int type = kFolder;
  // Kept in the order of adding, which is the order List reports. Each entry has a twin in index,
  // and both must change together.
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> children;
  std::unordered_map<std::string, std::shared_ptr<Node>> index;  // by key of the name
  std::string data;
  // Counts only while gen is set; otherwise the length is that of data.
  std::uint64_t size = 0;
  std::function<unsigned char(std::uint64_t)> gen;
  // Lets reads fill the buffer in one go instead of calling gen for each byte.
  bool filled = false;
  unsigned char fill = 0;
  // Offset and value of the single byte that differs from fill.
  std::optional<std::pair<std::uint64_t, unsigned char>> odd;
  Faults faults;
  std::uint64_t id = 0;
  std::int64_t mtime = 0;
  std::int64_t ctime = 0;
  // Kept on the node rather than the handle, so a change made by path reaches the handles already
  // open.
  bool guard_broken = false;          // a writer opened it while a guarded handle was open
  std::shared_ptr<Node> link_target;  // a link: what it leads to (none: dangling)
  std::string link_text;              // a link: its text
  std::uint32_t special = 0;          // a special file: its kind
  std::uint64_t device = 0;           // and its device number
};

namespace {

EntryKind KindOf(int type) {
  switch (type) {
    case kFolder:
      return EntryKind::Folder;
    case kFile:
      return EntryKind::File;
    case kLink:
      return EntryKind::Link;
    default:
      return EntryKind::Other;
  }
}

// A link followed to the end of a chain of links; nullptr when it dangles
// (or goes round in a loop).
std::shared_ptr<MemoryFs::Node> Followed(std::shared_ptr<MemoryFs::Node> n) {
  for (int hops = 0; n && n->type == kLink; ++hops) {
    // Forty links in a row still resolve, a forty-first gives nullptr; a loop ends the same way
    // instead of running forever.
    if (hops == 40) return nullptr;
    n = n->link_target;
  }
  return n;
}

// Folds ASCII letters only; bytes of other characters stay as they are, so names differing in the
// case of those remain different.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Walks a copy of the entries taken when the folder was listed, so adding or removing files during
// the walk does not disturb it.
class MemListing : public platform::DirListing {
 public:
  MemListing(std::vector<platform::DirEntry> e, std::uint64_t id)
      : entries_(std::move(e)), id_(id) {}
  bool Next(platform::DirEntry& out) override {
    if (i_ >= entries_.size()) return false;
    out = entries_[i_++];
    return true;
  }
  std::optional<platform::FileStamp> Identity() override {
    platform::FileStamp s;
    // The whole tree counts as one volume, here and in the other identities, so the node id alone
    // tells two entries apart.
    s.volume = 1;
    s.index = id_;
    return s;
  }

 private:
  std::vector<platform::DirEntry> entries_;
  std::uint64_t id_;
  std::size_t i_ = 0;
};

// An open file. It shares ownership of the node, so it stays readable after its name is removed,
// but it holds the file system by plain pointer, which must therefore outlive it.
class MemHandle : public platform::FileHandle {
 public:
  MemHandle(std::shared_ptr<MemoryFs::Node> n, MemoryFs* fs, platform::WriteGuard guard)
      : n_(std::move(n)), fs_(fs), guard_(guard) {}
  std::uint64_t Length() override;
  std::size_t Read(void* buffer, std::size_t n) override;
  std::size_t ReadAhead(void* buffer, std::size_t n) override;
  // Reads nothing that changes, so that threads may share the handle.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    return ReadFrom(offset, buffer, n);
  }
  void Rewind() override { pos_ = 0; }
  bool OnView() override { return view_; }
  void SetView(bool view) { view_ = view; }
  std::optional<platform::FileStamp> Stamp() override;
  std::int64_t StampTickNs() override;
  platform::WriteGuard Guard() const override { return guard_; }
  // Holds only for a lease or a share lock, until ReleaseGuard is called or Rewrite or BreakGuard
  // marks the node.
  bool GuardHeld() override {
    return !released_ && !n_->guard_broken &&
           (guard_ == platform::WriteGuard::Lease || guard_ == platform::WriteGuard::ShareLock);
  }
  void ReleaseGuard() override { released_ = true; }
  // Metadata is scripted through the node's faults, like the errors.
  std::optional<platform::Metadata> ReadMetadata() override { return n_->faults.metadata; }
  const std::shared_ptr<MemoryFs::Node>& node() const { return n_; }

 private:
  std::size_t ReadFrom(std::uint64_t pos, void* buffer, std::size_t n);

  std::shared_ptr<MemoryFs::Node> n_;
  MemoryFs* fs_;
  std::uint64_t pos_ = 0;
  platform::WriteGuard guard_;
  bool released_ = false;
  bool view_ = false;
};

}  // namespace

// A set gen decides which size counts, which is why filled files carry a gen as well.
std::uint64_t MemHandle::Length() { return n_->gen ? n_->size : n_->data.size(); }

std::size_t MemHandle::Read(void* buffer, std::size_t n) {
  const std::size_t k = ReadFrom(pos_, buffer, n);
  // Moved only after the read succeeded; a read that throws leaves the position where it was.
  pos_ += k;
  return k;
}

std::size_t MemHandle::ReadFrom(std::uint64_t pos, void* buffer, std::size_t n) {
  const auto& f = n_->faults;
  // ends_at makes the data stop early while Length still reports the full size, as with a file cut
  // short after it was measured.
  const std::uint64_t len = std::min(Length(), f.ends_at.value_or(Length()));
  const std::uint64_t avail = pos < len ? len - pos : 0;
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(avail, n));
  // The whole request fails if the bad offset lies inside it: with the fault at 100, a read of 8
  // at 96 throws. The minimum of 1 makes an empty read at exactly 100 throw too.
  if (f.read_fail_at && *f.read_fail_at >= pos &&
      *f.read_fail_at < pos + std::max<std::size_t>(n, 1)) {
    throw FileError{f.read_error, f.read_error_text};
  }
  auto* out = static_cast<unsigned char*>(buffer);
  if (n_->filled) {
    std::memset(out, n_->fill, k);
    // The odd byte is patched only when it falls in the part really delivered, k bytes and not the
    // n asked for.
    if (n_->odd && n_->odd->first >= pos && n_->odd->first < pos + k)
      out[n_->odd->first - pos] = n_->odd->second;
  } else if (n_->gen) {
    for (std::size_t i = 0; i < k; ++i) out[i] = n_->gen(pos + i);
  } else if (k > 0) {
    std::memcpy(out, n_->data.data() + pos, k);
  }
  // Threads may share a handle through ReadAt, so the common counter needs the lock; the copying
  // above does not.
  std::lock_guard lock(fs_->count_mutex);
  fs_->bytes_read += k;
  return k;
}

// As a disk does: the bytes before the failing offset come, the read at it
// fails.
std::size_t MemHandle::ReadAhead(void* buffer, std::size_t n) {
  const auto& f = n_->faults;
  // With the fault at 100, a request for 8 at 96 is cut to 4 and succeeds. The next one starts at
  // 100, is not cut because the comparison is strict, and throws in Read.
  if (f.read_fail_at && *f.read_fail_at > pos_ && *f.read_fail_at < pos_ + n) {
    n = static_cast<std::size_t>(*f.read_fail_at - pos_);
  }
  if (f.read_ahead_at_most) n = std::min(n, *f.read_ahead_at_most);
  return Read(buffer, n);
}

std::optional<platform::FileStamp> MemHandle::Stamp() {
  platform::FileStamp s;
  s.volume = 1;
  s.index = n_->id;
  s.size = Length();
  s.mtime_ns = n_->mtime;
  s.ctime_ns = n_->ctime;
  return s;
}

std::int64_t MemHandle::StampTickNs() { return fs_->stamp_tick_ns; }

MemoryFs::MemoryFs(char separator, bool case_insensitive)
    : sep_(separator), ci_(case_insensitive), top_(std::make_shared<Node>()) {
  // The top node has no name; an empty path, or one of separators only, leads to it.
  top_->id = next_id_++;
}

MemoryFs::~MemoryFs() {
  // Links may lead back up the tree: every link is cut, so that nothing
  // keeps itself alive.
  std::vector<std::shared_ptr<Node>> pending{top_};
  // Each reference is moved out before its target is visited, so a node met again has nothing left
  // to queue and the loop ends even when links form a circle.
  while (!pending.empty()) {
    auto n = std::move(pending.back());
    pending.pop_back();
    if (n->link_target) pending.push_back(std::move(n->link_target));
    for (auto& [name, child] : n->children) pending.push_back(std::move(child));
    n->children.clear();
    n->index.clear();
  }
}

// Must agree with Key: Remove matches children with this and the index with Key, and a difference
// would leave the two out of step.
bool MemoryFs::NameEq(std::string_view a, std::string_view b) const {
  if (!ci_) return a == b;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

std::vector<std::string> MemoryFs::Split(std::string_view path) const {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last part is closed as well. Empty parts are dropped:
  // with "/" as separator, "/a//b/" gives "a" and "b".
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == sep_) {
      if (i > start) parts.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string MemoryFs::Key(std::string_view name) const {
  std::string k(name);
  if (ci_)
    for (auto& c : k) c = Upper(c);
  return k;
}

std::shared_ptr<MemoryFs::Node> MemoryFs::Find(std::string_view path) const {
  return Followed(FindEntry(path));
}

// Links on the way are followed, but a link at the last name is returned itself. Separators at the
// end change nothing here; LookUp gives them their meaning.
std::shared_ptr<MemoryFs::Node> MemoryFs::FindEntry(std::string_view path) const {
  auto n = top_;
  std::size_t start = 0;
  std::string key;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != sep_) continue;
    if (i > start) {
      n = Followed(n);  // a link on the way leads where it leads
      if (!n || n->type != kFolder) return nullptr;
      key = Key(path.substr(start, i - start));
      auto it = n->index.find(key);
      if (it == n->index.end()) return nullptr;
      n = it->second;
    }
    start = i + 1;
  }
  return n;
}

// Splits off the last name and resolves the rest: "/a/b/" gives leaf "b" and the node of "/a". The
// parent may be null, or not a folder, so callers check it; with no name in the path at all, leaf
// is left untouched.
std::shared_ptr<MemoryFs::Node> MemoryFs::FindParent(std::string_view path,
                                                     std::string* leaf) const {
  while (!path.empty() && path.back() == sep_) path.remove_suffix(1);
  if (path.empty()) return nullptr;
  const std::size_t cut = path.rfind(sep_);
  *leaf = std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
  return Find(cut == std::string_view::npos ? std::string_view() : path.substr(0, cut));
}

// Returns the node at the path, creating whatever is missing: for a new "a/b/c" made as a file, a
// and b become folders. A node already there is returned as it is, and type is then ignored.
std::shared_ptr<MemoryFs::Node> MemoryFs::Make(std::string_view path, int type) {
  auto parts = Split(path);
  auto n = top_;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::shared_ptr<Node> next;
    auto it = n->index.find(Key(parts[i]));
    if (it != n->index.end()) next = it->second;
    if (!next) {
      next = std::make_shared<Node>();
      next->type = last ? type : kFolder;
      next->id = next_id_++;
      // Each new node takes the next tick, so no two created nodes start with the same stamp.
      next->mtime = next->ctime = clock_++;
      n->children.emplace_back(parts[i], next);
      n->index.emplace(Key(parts[i]), next);
    }
    n = next;
  }
  return n;
}

void MemoryFs::AddFolder(std::string_view path) { Make(path, kFolder); }

void MemoryFs::AddFile(std::string_view path, std::string data) {
  Make(path, kFile)->data = std::move(data);
}

void MemoryFs::AddGeneratedFile(std::string_view path, std::uint64_t size,
                                std::function<unsigned char(std::uint64_t)> gen) {
  auto n = Make(path, kFile);
  n->size = size;
  n->gen = std::move(gen);
}

void MemoryFs::AddFilledFile(std::string_view path, std::uint64_t size, unsigned char fill,
                             std::optional<std::pair<std::uint64_t, unsigned char>> odd) {
  auto n = Make(path, kFile);
  n->size = size;
  n->filled = true;
  n->fill = fill;
  n->odd = odd;
  // Reads use the fill directly, but Length and Contents go by gen, so it must describe the same
  // bytes.
  n->gen = [fill, odd](std::uint64_t i) { return odd && odd->first == i ? odd->second : fill; };
}

void MemoryFs::AddFolderLink(std::string_view path, std::string_view text) {
  auto n = Make(path, kLink);
  n->link_text = text;
  // The target is a folder outside the tree, reachable only through this link, so List shows the
  // link as a folder link.
  n->link_target = std::make_shared<Node>();
  n->link_target->id = next_id_++;
}

void MemoryFs::AddLink(std::string_view path, std::string_view text, std::string_view target) {
  // Looked up once, before the link exists. A missing target leaves the link dangling, even if
  // that path is added later.
  auto t = FindEntry(target);
  auto n = Make(path, kLink);
  n->link_text = text;
  n->link_target = t;
}

void MemoryFs::AddFileLink(std::string_view target, std::string_view link_path) {
  AddLink(link_path, target, target);
}

void MemoryFs::AddOther(std::string_view path, std::uint32_t special, std::uint64_t device) {
  auto n = Make(path, kOther);
  n->special = special;
  n->device = device;
}

// Puts the same node under a second name, like a hard link: both names share id, data and faults,
// and RemoveCompared sees them as one file.
void MemoryFs::AddAlias(std::string_view existing, std::string_view new_path) {
  auto target = Find(existing);
  std::string leaf;
  auto parent = FindParent(new_path, &leaf);
  if (!parent) {
    // FindParent has set leaf even though the folder is missing, so cutting it off "x/y/f" leaves
    // "x/y/", which is created before the second try.
    std::string p(new_path);
    AddFolder(p.substr(0, p.size() - leaf.size()));
    parent = FindParent(new_path, &leaf);
  }
  parent->children.emplace_back(leaf, target);
  parent->index.emplace(Key(leaf), target);
}

// Creates an empty file when the path is unknown. Faults set on a link belong to the link, not its
// target, so OpenNode, which follows links, does not see them.
Faults& MemoryFs::FaultsAt(std::string_view path) {
  auto n = FindEntry(path);
  if (!n) n = Make(path, kFile);
  return n->faults;
}

// Acts as another writer would: open handles read the new data at once and lose their guard. With
// keep_stamps the change cannot be seen from the times.
void MemoryFs::Rewrite(std::string_view path, std::string data, bool keep_stamps) {
  auto n = Find(path);
  n->data = std::move(data);
  // Both must go, or reads and Length would still answer from the generated content.
  n->gen = nullptr;
  n->filled = false;
  n->guard_broken = true;
  if (!keep_stamps) n->mtime = n->ctime = clock_++;
}

void MemoryFs::BreakGuard(std::string_view path) { Find(path)->guard_broken = true; }

void MemoryFs::Touch(std::string_view path, std::int64_t ns) {
  auto n = Find(path);
  n->mtime = n->ctime = ns;
}

// Takes away the name only; the node lives on under an alias, behind a link or in an open handle.
void MemoryFs::Remove(std::string_view path) {
  std::string leaf;
  auto parent = FindParent(path, &leaf);
  if (!parent) return;
  auto& c = parent->children;
  c.erase(std::remove_if(c.begin(), c.end(), [&](auto& e) { return NameEq(e.first, leaf); }),
          c.end());
  parent->index.erase(Key(leaf));
}

void MemoryFs::Rename(std::string_view from, std::string_view to) {
  std::string leaf;
  auto parent = FindParent(from, &leaf);
  if (!parent) return;
  const auto it = parent->index.find(Key(leaf));
  if (it == parent->index.end()) return;
  // A copy of the pointer, because Remove erases the index entry and could otherwise free the
  // node.
  const auto node = it->second;
  Remove(from);
  std::string new_leaf;
  auto new_parent = FindParent(to, &new_leaf);
  if (!new_parent || new_parent->type != kFolder) return;
  // Whatever had the new name is replaced. The moved node keeps its id and mtime and gets a fresh
  // ctime only.
  Remove(to);
  new_parent->children.emplace_back(new_leaf, node);
  new_parent->index.emplace(Key(new_leaf), node);
  node->ctime = clock_++;
}

bool MemoryFs::Exists(std::string_view path) const { return FindEntry(path) != nullptr; }

std::optional<std::string> MemoryFs::Contents(std::string_view path) const {
  auto n = Find(path);
  if (!n || n->type != kFile) return std::nullopt;
  if (n->gen) {
    std::string s;
    for (std::uint64_t i = 0; i < n->size; ++i) s.push_back(static_cast<char>(n->gen(i)));
    return s;
  }
  return n->data;
}

void MemoryFs::Note(std::string_view op, std::string_view path) {
  if (on_operation) on_operation(op, path);
}

std::unique_ptr<platform::DirListing> MemoryFs::List(std::string_view folder) {
  Note("list", folder);
  auto n = Find(folder);
  if (!n || n->type != kFolder || n->faults.list_fails) return nullptr;
  std::vector<platform::DirEntry> entries;
  // Real listings contain these two names, so the caller has to skip them here as well.
  entries.push_back({".", EntryKind::Folder});
  entries.push_back({"..", EntryKind::Folder});
  for (auto& [name, child] : n->children) {
    EntryKind kind = KindOf(child->type);
    if (kind == EntryKind::Link) {
      // Only links that lead to a folder become FolderLink; those to files and dangling ones stay
      // Link.
      const auto to = Followed(child);
      if (to && to->type == kFolder) kind = EntryKind::FolderLink;
    }
    entries.push_back({name, kind});
  }
  return std::make_unique<MemListing>(std::move(entries), n->id);
}

// Shared by both lookups. For a link "d" to a folder, Lookup("d") says Link, LookupFollowing("d")
// says FolderLink, and "d" with a separator at the end says FolderLink in both.
std::optional<platform::EntryInfo> MemoryFs::LookUp(std::string_view path, bool follow) {
  const bool names_folder = !path.empty() && path.back() == sep_;
  auto entry = FindEntry(path);
  // Taken from the entry itself, before any link is followed.
  if (entry && entry->faults.lookup_error) {
    platform::EntryInfo info;
    info.kind = EntryKind::Unreadable;
    info.error = *entry->faults.lookup_error;
    return info;
  }
  if (!entry) return std::nullopt;
  auto n = entry;
  if (n->type == kLink && (follow || names_folder)) {
    n = Followed(n);
    if (!n) {
      if (names_folder) return std::nullopt;
      n = entry;  // leads nowhere: the link itself
    }
  }
  platform::EntryInfo info;
  info.kind = KindOf(n->type);
  if (n->type == kFile) info.size = n->gen ? n->size : n->data.size();
  if (n->type == kLink) info.link = n->link_text;
  // The nodes differ only when a link was followed, so this marks a folder reached through one.
  if (n->type == kFolder && n != entry) info.kind = EntryKind::FolderLink;
  // A path ending with the separator names a folder: a file there is no answer.
  if (names_folder && n->type != kFolder) return std::nullopt;
  if (n->type == kOther) {
    info.special = n->special;
    info.device = n->device;
  }
  return info;
}

std::optional<platform::EntryInfo> MemoryFs::Lookup(std::string_view path) {
  Note("lookup", path);
  return LookUp(path, false);
}

std::optional<platform::EntryInfo> MemoryFs::LookupFollowing(std::string_view path) {
  Note("lookup", path);
  return LookUp(path, true);
}

std::unique_ptr<platform::FileHandle> MemoryFs::Open(std::string_view path) {
  return OpenNode(path, false);
}

std::unique_ptr<platform::FileHandle> MemoryFs::OpenGuarded(std::string_view path) {
  return OpenNode(path, true);
}

std::unique_ptr<platform::FileHandle> MemoryFs::OpenNode(std::string_view path, bool guarded) {
  Note("open", path);
  auto n = Find(path);
  if (n && n->faults.vanish_on_open) {
    // The file was there when the call began and is gone at the open, so the code below reports it
    // as not found.
    Remove(path);
    n = nullptr;
  }
  if (!n) {
    // As the systems tell it: no such name in a folder that is there, or no
    // such folder on the way (or a file used as one).
    std::string leaf;
    const auto parent = FindParent(path, &leaf);
    throw FileError{parent && parent->type == kFolder ? platform::kErrFileNotFound
                                                      : platform::kErrPathNotFound};
  }
  if (n->faults.open_error) throw FileError{*n->faults.open_error};
  if (n->type != kFile) throw FileError{platform::kErrPathAccess};
  return OpenFound(std::move(n), path, guarded);
}

// Unlike OpenNode it neither follows a link at the name nor throws for a missing entry. Links,
// folders and entries with a lookup, open or vanish fault return the result as constructed,
// without an open being counted.
platform::OpenedFile MemoryFs::OpenIfFile(std::string_view path, bool guarded,
                                          bool /*listed_as_file*/) {
  Note("open", path);
  platform::OpenedFile out;
  auto n = FindEntry(path);
  if (!n) {
    out.found = platform::OpenedFile::Found::Nothing;
    return out;
  }
  const Faults& f = n->faults;
  if (n->type != kFile || f.lookup_error || f.open_error || f.vanish_on_open) return out;
  out.found = platform::OpenedFile::Found::File;
  out.handle = OpenFound(std::move(n), path, guarded);
  return out;
}

std::unique_ptr<platform::FileHandle> MemoryFs::OpenFound(std::shared_ptr<Node> n,
                                                          std::string_view path, bool guarded) {
  ++opens;
  if (keep_opened_paths) opened_paths.emplace_back(path);
  // A guarded open starts with an unbroken guard, whatever writers did before it.
  if (guarded) n->guard_broken = false;
  auto handle =
      std::make_unique<MemHandle>(n, this, guarded ? n->faults.guard : platform::WriteGuard::None);
  // Asks StorageAt and not Storage, so that opening files does not add to the questions recorded
  // in storage_asked.
  const auto storage = StorageAt(path);
  handle->SetView(storage && storage->view);
  return handle;
}

std::optional<platform::StorageInfo> MemoryFs::Storage(std::string_view folder) {
  storage_asked.emplace_back(folder);
  return StorageAt(folder);
}

std::optional<platform::StorageInfo> MemoryFs::StorageAt(std::string_view folder) const {
  std::optional<platform::StorageInfo> answer;
  std::size_t longest = 0;
  for (const auto& [prefix, value] : storage_) {
    // The longest matching prefix wins: with "/m/" and "/m/usb/" set, "/m/usb/x" gets the second.
    // The >= also lets an empty prefix serve as the default for all paths.
    if (folder.substr(0, prefix.size()) == prefix && prefix.size() >= longest) {
      longest = prefix.size();
      answer = value;
    }
  }
  return answer;
}

std::optional<platform::FolderIdentity> MemoryFs::ResolveFolder(std::string_view path) {
  Note("resolve", path);
  // Follows the names one by one; a folder reached through an alias has the
  // identity of the folder it names, so nesting shows in the chain.
  std::vector<std::shared_ptr<Node>> nodes{top_};
  for (const auto& part : Split(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // At the top ".." stays where it is.
      if (nodes.size() > 1) nodes.pop_back();
      continue;
    }
    auto it = nodes.back()->index.find(Key(part));
    if (nodes.back()->type != kFolder || it == nodes.back()->index.end()) return std::nullopt;
    auto next = Followed(it->second);
    if (!next) return std::nullopt;
    nodes.push_back(next);
  }
  if (nodes.back()->type != kFolder) return std::nullopt;
  platform::FolderIdentity id;
  // The chain runs from the folder itself up to the top: for "a/b" it holds b, a, top. One folder
  // lies inside another when the other's identity appears in its chain.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    platform::FileStamp s;
    s.volume = 1;
    s.index = (*it)->id;
    id.chain.push_back(s);
  }
  id.resolved = std::string(path);
  if (id.resolved.empty() || id.resolved.back() != sep_) id.resolved += sep_;
  return id;
}

// Returns at once; only the simulated time moves. File stamps come from a separate counter and are
// not affected.
void MemoryFs::Sleep(std::int64_t ns) {
  now_ns += ns;
  slept_ns += ns;
  if (on_sleep) on_sleep();
}

std::optional<bool> MemoryFs::SameFolderSeenTwice(std::string_view root,
                                                  std::string_view other_root) {
  Note("probe", root);
  auto a = Find(root);
  auto b = Find(other_root);
  // No answer when the probe cannot be made: the root is no folder, or remove_fails is set on it.
  if (!a || a->type != kFolder || a->faults.remove_fails) return std::nullopt;
  // The flag lets a test present two different nodes as views of one folder.
  return views_of_one_folder || (b && a == b);
}

// The root itself may be reached through links, but below it none is followed. link is only ever
// set to true, so one flag can gather the result of several calls.
std::shared_ptr<MemoryFs::Node> MemoryFs::FindBelow(std::string_view root, std::string_view path,
                                                    bool* link) const {
  if (path.size() < root.size() || path.substr(0, root.size()) != root) return nullptr;
  auto n = Find(root);
  const auto parts = Split(path.substr(root.size()));
  for (std::size_t i = 0; n && i < parts.size(); ++i) {
    if (n->type != kFolder) {
      if (link != nullptr && n->type == kLink) *link = true;
      return nullptr;
    }
    auto it = n->index.find(Key(parts[i]));
    n = it == n->index.end() ? nullptr : it->second;
  }
  if (n && link != nullptr && n->type == kLink) *link = true;
  return n;
}

// Removes the victim only while both paths still lead to the very nodes whose handles were
// compared. The checks run in a fixed order, and the first that fails gives the reason, so a link
// is reported before a change.
platform::DeleteOutcome MemoryFs::RemoveCompared(const platform::CheckedFile& victim,
                                                 const platform::CheckedFile& kept, bool recycle) {
  Note("remove_file", victim.path);
  platform::DeleteOutcome out;
  // A null handle, or one of another class, gives null here and ends as Changed.
  const auto* vh = dynamic_cast<MemHandle*>(victim.handle);
  const auto* kh = dynamic_cast<MemHandle*>(kept.handle);
  // Each side as the ports see it: a link on the way or at the name is
  // LinkInPath, anything else that is not the compared file is Changed.
  bool link = false;
  auto v = FindBelow(victim.root, victim.path, &link);
  auto k = FindBelow(kept.root, kept.path, &link);
  if (link) {
    out.reason = platform::DeleteReason::LinkInPath;
    return out;
  }
  // Detects a root path that now leads to another folder than at the start; without a recorded
  // identity this check is skipped.
  const auto root_moved = [&](const platform::CheckedFile& f) {
    const auto root = Find(f.root);
    return f.root_identity != nullptr && (!root || root->id != f.root_identity->index);
  };
  if (!v || !k || v->type != kFile || k->type != kFile || !vh || !kh || vh->node() != v ||
      kh->node() != k || root_moved(victim) || root_moved(kept)) {
    out.reason = platform::DeleteReason::Changed;
    return out;
  }
  // Two names of one node are no duplicates: there is only one set of data behind them.
  if (v == k) {
    out.reason = platform::DeleteReason::SameFile;
    return out;
  }
  if (v->faults.remove_fails) {
    out.reason = platform::DeleteReason::SystemError;
    out.detail = "refused";
    return out;
  }
  if (recycle && v->faults.no_recycle_bin) {
    out.reason = platform::DeleteReason::TrashRefused;
    return out;
  }
  Remove(victim.path);
  removals.push_back({std::string(victim.path), recycle, false});
  out.removed = true;
  return out;
}

std::optional<platform::FileId> MemoryFs::Identity(std::string_view path) {
  Note("identity", path);
  auto entry = FindEntry(path);
  auto n = Followed(entry);
  // Covers both a missing entry and a dangling link, so entry can be used below.
  if (!n) return std::nullopt;
  platform::FileId id;
  // Tells about the name asked for, while the other fields describe the file it leads to.
  id.is_link = entry->type == kLink;
  id.volume = 1;
  id.index = n->id;
  id.size = n->gen ? n->size : n->data.size();
  id.mtime_ns = n->mtime;
  id.kind = KindOf(n->type);
  return id;
}

bool MemoryFs::RemoveEmptyFolderBelow(std::string_view root, std::string_view path) {
  Note("remove_folder", path);
  // As the ports walk: from the root down through real folders only (a
  // folder link on the way or as the target ends it), never the root itself.
  auto n = FindBelow(root, path);
  if (!n || n->type != kFolder || !n->children.empty() || n->faults.remove_fails) return false;
  // FindBelow has already proved that path begins with root, so the cut is in range; nothing left
  // after it means the root itself.
  if (n == top_ || Split(path.substr(root.size())).empty()) return false;
  Remove(path);
  removals.push_back({std::string(path), false, true});
  return true;
}

}  // namespace tandrel::testing
