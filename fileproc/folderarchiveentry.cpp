// Folder archives through libarchive: the module's side.

#include "fileproc/foldermodule.h"

#include <archive.h>
#include <archive_entry.h>
#include <limits.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace gs {
namespace {

// Packs a folder into a pax tar stream, tells whether a tar is such a folder, and unpacks one into
// a new folder, all through libarchive. The three functions are handed out as one table by the
// exported entry at the end. Packing puts FOLDER_MARK on the first entry, and the check looks for
// it there alone. Unpacking does not repeat that check; it passes each entry through Refusal
// before anything is written. The deleters here free the libarchive handles on every return path.
struct Readfree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct Writefree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct Entryfree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using Reader = std::unique_ptr<archive, Readfree>;
using Writer = std::unique_ptr<archive, Writefree>;
using Entry = std::unique_ptr<archive_entry, Entryfree>;

constexpr std::size_t COPY_CHUNK = 1 << 16;

// Falls back to the errno text when libarchive left no message, and to EIO when there is no errno
// either, so that a failure never reads as success.
std::string Reason(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : std::strerror(archive_errno(a) != 0 ? archive_errno(a) : EIO);
}

// Splits at '/', dropping empty and "." parts: "a//b/./c/" gives a, b, c. A ".." is kept, because
// the callers have to judge it.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

// Only the attribute's name counts, its value is not read. The reset is needed because the entry
// keeps its own position in the list.
bool Hasmark(archive_entry* e) {
  const char* name = nullptr;
  const void* value = nullptr;
  std::size_t size = 0;
  archive_entry_xattr_reset(e);
  while (archive_entry_xattr_next(e, &name, &value, &size) == ARCHIVE_OK) {
    if (name != nullptr && std::strcmp(name, FOLDER_MARK) == 0) return true;
  }
  return false;
}

// Why the entry may not be unpacked, or empty when it may. `rel` gets its
// path inside the folder ("" for the folder itself).
std::string Refusal(archive_entry* e, const std::string& root, std::string& rel) {
  const char* path = archive_entry_pathname(e);
  if (path == nullptr || *path == '\0') return "an entry without a name";
  if (path[0] == '/') return "an absolute name";
  const std::vector<std::string> parts = Components(path);
  for (const std::string& p : parts)
    if (p == "..") return "a name with '..'";
  // With root "docs", both "docs/a" and "./docs/a" pass, while "other/a" is refused.
  if (parts.empty() || parts[0] != root) return "a name outside the folder " + root;
  // Tested apart from the type, since a hard link entry can carry the type of a regular file.
  if (archive_entry_hardlink(e) != nullptr) return "a hard link";
  const mode_t type = archive_entry_filetype(e);
  if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) return "a device node, FIFO or socket";
  rel.clear();
  for (std::size_t i = 1; i < parts.size(); i++) rel += (rel.empty() ? "" : "/") + parts[i];
  if (type == AE_IFLNK) {
    const char* target = archive_entry_symlink(e);
    if (target == nullptr || target[0] == '/') return "a link leading outside the folder";
    // The link's own folder, then its target, step by step: never above the top.
    long depth = static_cast<long>(parts.size()) - 2;
    // For the link "docs/a/b" the depth starts at 3 - 2 = 1. The target "../c" goes to 0 and back
    // to 1 and is accepted; "../../c" reaches -1 and is refused.
    for (const std::string& p : Components(target)) {
      depth += p == ".." ? -1 : 1;
      if (depth < 0) return "a link leading outside the folder";
    }
  }
  if (rel.empty() && type != AE_IFDIR) return "the folder's own entry is not a folder";
  return {};
}

int Packwithlibarchive(const std::string& dir, int fd, const std::function<void(const std::string& path)>& skipped,
               std::string& error) {
  std::string root = dir;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  char resolved[PATH_MAX];
  if (::realpath(root.c_str(), resolved) == nullptr) {
    error = dir + ": " + std::strerror(errno);
    return -1;
  }
  const std::string full = resolved;
  const std::string name = full == "/" ? std::string("root") : full.substr(full.rfind('/') + 1);

  Writer w(archive_write_new());
  Reader disk(archive_read_disk_new());
  if (!w || !disk || archive_write_set_format_pax(w.get()) != ARCHIVE_OK ||
      archive_write_open_fd(w.get(), fd) != ARCHIVE_OK) {
    error = dir + ": cannot start the archive";
    return -1;
  }
  // Links are stored as links, not followed.
  archive_read_disk_set_symlink_physical(disk.get());
  // With attributes on disk left out, the mark added below is the only one in the archive.
  archive_read_disk_set_behavior(disk.get(), ARCHIVE_READDISK_NO_XATTR | ARCHIVE_READDISK_NO_ACL |
                                                 ARCHIVE_READDISK_NO_FFLAGS);
  archive_read_disk_set_standard_lookup(disk.get());
  if (archive_read_disk_open(disk.get(), root.c_str()) != ARCHIVE_OK) {
    error = dir + ": " + Reason(disk.get());
    return -1;
  }
  std::vector<char> chunk(COPY_CHUNK);
  bool first = true;
  while (true) {
    const Entry e(archive_entry_new());
    const int r = archive_read_next_header2(disk.get(), e.get());
    if (r == ARCHIVE_EOF) break;
    const char* path = archive_entry_pathname(e.get());
    // Codes below ARCHIVE_WARN are failures; an entry that came with a mere warning is still
    // packed.
    if (r < ARCHIVE_WARN || path == nullptr) {
      error = (path != nullptr ? std::string(path) : dir) + ": " + Reason(disk.get());
      return -1;
    }
    // Without this call the walk would not enter the folders it meets, and only the top entry
    // would be packed.
    archive_read_disk_descend(disk.get());
    // A copy, because `path` points into the entry, whose name is replaced below while messages
    // still need the name on disk.
    const std::string ondisk = path;
    const mode_t type = archive_entry_filetype(e.get());
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
      if (skipped) skipped(ondisk);
      continue;
    }
    // Swaps the leading root for the folder's own name: with root "/home/u/docs",
    // "/home/u/docs/x/y" becomes "docs/x/y".
    archive_entry_copy_pathname(e.get(), (name + ondisk.substr(std::min(root.size(), ondisk.size()))).c_str());
    // The walk returns the folder itself first, so the mark lands on its entry.
    if (first) archive_entry_xattr_add_entry(e.get(), FOLDER_MARK, "1", 1);
    first = false;
    if (archive_write_header(w.get(), e.get()) != ARCHIVE_OK) {
      error = ondisk + ": " + Reason(w.get());
      return -1;
    }
    if (type != AE_IFREG) continue;
    while (true) {
      const la_ssize_t got = archive_read_data(disk.get(), chunk.data(), chunk.size());
      if (got < 0) {
        error = ondisk + ": " + Reason(disk.get());
        return -1;
      }
      if (got == 0) break;
      // A short count is a failure too, not only a negative one.
      if (archive_write_data(w.get(), chunk.data(), static_cast<std::size_t>(got)) != got) {
        error = ondisk + ": " + Reason(w.get());
        return -1;
      }
    }
  }
  // Closing writes the end of the archive, and its error can be seen only here: the deleter
  // discards the result.
  if (archive_write_close(w.get()) != ARCHIVE_OK) {
    error = dir + ": " + Reason(w.get());
    return -1;
  }
  return 0;
}

bool Iswithlibarchive(std::string_view name, std::span<const std::uint8_t> content) {
  if (name.size() <= 4 || name.substr(name.size() - 4) != ".tar") return false;
  Reader a(archive_read_new());
  if (!a || archive_read_support_format_tar(a.get()) != ARCHIVE_OK ||
      archive_read_open_memory(a.get(), content.data(), content.size()) != ARCHIVE_OK)
    return false;
  archive_entry* e = nullptr;
  if (archive_read_next_header(a.get(), &e) != ARCHIVE_OK) return false;
  // The format is known only once a header has been read, so this test must follow the call above.
  return archive_format(a.get()) == ARCHIVE_FORMAT_TAR_PAX_INTERCHANGE && Hasmark(e);
}

t_unpacked Unpackwithlibarchive(std::span<const std::uint8_t> content, const std::string& target,
                        const std::function<void(const std::string& entry, const std::string& reason)>& refused) {
  t_unpacked result;
  Reader a(archive_read_new());
  if (!a || archive_read_support_format_tar(a.get()) != ARCHIVE_OK ||
      archive_read_open_memory(a.get(), content.data(), content.size()) != ARCHIVE_OK) {
    result.error = "not a folder archive";
    return result;
  }
  // Fails when the target exists, so unpacking always starts in a folder of its own.
  if (::mkdir(target.c_str(), 0700) != 0) {
    result.error = target + ": " + std::strerror(errno);
    return result;
  }
  char resolved[PATH_MAX];
  // The secure-symlinks option checks the whole path of an entry, so a link in the target's own
  // path has to be resolved first.
  if (::realpath(target.c_str(), resolved) == nullptr) {
    result.error = target + ": " + std::strerror(errno);
    return result;
  }
  const std::string base = resolved;
  Writer disk(archive_write_disk_new());
  // Without ARCHIVE_EXTRACT_OWNER, owners are not restored.
  archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                 ARCHIVE_EXTRACT_NO_OVERWRITE | ARCHIVE_EXTRACT_TIME |
                                                 ARCHIVE_EXTRACT_PERM);
  std::string root;
  mode_t rootmode = 0755;
  // UTIME_OMIT leaves the folder's times alone if no entry supplies them.
  timespec roottimes[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  archive_entry* e = nullptr;
  while (true) {
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      result.error = "the archive is damaged: " + Reason(a.get());
      break;
    }
    const std::string name = archive_entry_pathname(e) != nullptr ? archive_entry_pathname(e) : "";
    // The first entry fixes the root, even if it is then refused. A name without parts gives "/",
    // which no part can equal, so every later entry is refused as well.
    if (root.empty()) {
      const std::vector<std::string> parts = Components(name);
      root = parts.empty() ? std::string("/") : parts[0];
    }
    std::string rel;
    if (const std::string why = Refusal(e, root, rel); !why.empty()) {
      result.refused++;
      if (refused) refused(name, why);
      continue;
    }
    // The folder already exists; its mode and times are only noted here, since filling it would
    // change the times again. It is not counted in `entries`.
    if (rel.empty()) {
      rootmode = archive_entry_perm(e);
      if (archive_entry_mtime_is_set(e)) {
        roottimes[0] = roottimes[1] = {archive_entry_mtime(e), archive_entry_mtime_nsec(e)};
      }
      continue;
    }
    const std::string path = base + "/" + rel;
    // Nothing already there is replaced, whether it was there before or came
    // from an earlier entry of the same name; a folder is entered, not replaced.
    struct stat st {};
    // lstat does not follow links, so even a dangling link counts as present.
    if (::lstat(path.c_str(), &st) == 0 && !(S_ISDIR(st.st_mode) && archive_entry_filetype(e) == AE_IFDIR)) {
      result.refused++;
      if (refused) refused(name, "it would replace what is already there");
      continue;
    }
    archive_entry_copy_pathname(e, path.c_str());
    if (archive_write_header(disk.get(), e) != ARCHIVE_OK) {
      result.refused++;
      if (refused) refused(name, Reason(disk.get()));
      continue;
    }
    if (archive_entry_filetype(e) == AE_IFREG) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      int got;
      // Blocks come with their offsets, so holes in sparse files are kept.
      while ((got = archive_read_data_block(a.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(disk.get(), block, size, offset) < ARCHIVE_OK) break;
      }
      if (got < ARCHIVE_WARN) {
        // Leaves the entry loop; what was unpacked so far stays, and the closing steps below still
        // run.
        result.error = "the archive is damaged: " + Reason(a.get());
        break;
      }
    }
    if (archive_write_finish_entry(disk.get()) < ARCHIVE_WARN) {
      result.refused++;
      if (refused) refused(name, Reason(disk.get()));
      continue;
    }
    result.entries++;
  }
  // libarchive sets folder times and modes at close, so this must come before the top folder gets
  // its final mode, which might bar access. An earlier error is kept.
  if (archive_write_close(disk.get()) != ARCHIVE_OK && result.error.empty()) result.error = Reason(disk.get());
  // The folder was made private while it filled; now it gets its own mode.
  ::chmod(base.c_str(), rootmode & 07777);
  ::utimensat(AT_FDCWD, base.c_str(), roottimes, 0);
  return result;
}

}  // namespace
}  // namespace gs

// Of the one type the loader calls every entry through.
extern "C" __attribute__((visibility("default"))) const void* gs_foldermodule() {
  // Static, so the address stays valid after the return. The order must match the fields of
  // t_foldermodule.
  static const gs::t_foldermodule entries = {gs::Packwithlibarchive, gs::Iswithlibarchive, gs::Unpackwithlibarchive};
  return &entries;
}
