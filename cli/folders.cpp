/*
 * Turns a folder into one in-memory archive for encoding, and turns a decoded archive back into a
 * folder. Packinput fills a memory file through Packfolder and hands it on as a path, just as
 * piped input is handed on. Foldersaver returns a hook that is called with a restored file's name
 * and content; it picks a target folder, runs Unpackfolder and reports the place through savedas.
 */
#include "cli/folders.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/settings.h"
#include "base/status.h"
#include "cli/terminal.h"
#include "fileproc/folderarchive.h"
#include "fileproc/restoredfile.h"

namespace gs::cli {

int Packinput(const std::string& dir, t_stdinfile& packed, std::string& storedname, std::string& error) {
  packed.fd.Reset(::memfd_create("glyphsafe-folder", MFD_CLOEXEC));
  if (!packed.fd.Valid()) {
    error = dir + ": " + std::strerror(errno);
    return -1;
  }
  const auto skipped = [](const std::string& path) {
    std::fprintf(stderr, "glyphsafe-cli encode: %s: left out: not a file, folder or link\n", Printable(path).c_str());
  };
  if (Packfolder(dir, packed.fd.Get(), skipped, error) != 0) return -1;
  std::string name = dir;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  // "a/docs/" has become "a/docs" by now, and this leaves "docs". For "/" nothing is left, so the
  // block below must supply a name.
  name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  if (name.empty() || name == "." || name == ".." || name == "/") {
    char here[PATH_BYTES];
    const std::string full = ::realpath(dir.c_str(), here) != nullptr ? std::string(here) : std::string("folder");
    // "." and ".." take the last part of their real path. The root has no such part and becomes
    // "root"; a failed realpath gives "folder".
    name = full.size() > 1 ? full.substr(full.rfind('/') + 1) : std::string("root");
  }
  storedname = name + ".tar";
  // The path works only while packed.fd stays open. Opening it starts at offset 0, although
  // packing has moved the descriptor's own offset.
  packed.path = "/proc/self/fd/" + std::to_string(packed.fd.Get());
  return 0;
}

std::function<int(const char*, std::span<const std::uint8_t>, std::uint64_t, int, std::string&)> Foldersaver(
    const std::string& folder, const std::string& exact) {
  // Both strings are captured by value, so the hook may outlive the caller's arguments.
  return [folder, exact](const char* name, std::span<const std::uint8_t> content, std::uint64_t, int,
                         std::string& savedas) {
    if (!Isfolderarchive(name, content)) return 1;
    std::string target = exact;
    if (target.empty()) {
      // Drops the four characters of ".tar": "docs.tar" gives "docs". The subtraction is unsigned
      // and needs a name at least that long.
      const std::string stem(name, std::strlen(name) - 4);
      const std::string first = folder.empty() ? stem : folder + (folder.back() == '/' ? "" : "/") + stem;
      struct stat st {};
      target = first;
      // lstat makes a dangling link count as taken too. At most 999 numbers are tried.
      for (int n = 1; ::lstat(target.c_str(), &st) == 0 && n < 1000; n++) target = Numberedpath(first, n);
    }
    const t_unpacked u = Unpackfolder(content, target, [name](const std::string& entry, const std::string& reason) {
      std::fprintf(stderr, "glyphsafe-cli decode: %s: refused '%s': %s\n", Printable(name).c_str(),
                   Printable(entry).c_str(), Printable(reason).c_str());
    });
    // One refused entry fails the whole archive, even if others were unpacked; those are counted
    // in the message and are not removed here.
    if (!u.error.empty() || u.refused > 0) {
      const std::string text = "Unable to unpack folder " + target + ": " +
                               (u.error.empty() ? std::to_string(u.refused) + " entries refused" : u.error) + ", " +
                               std::to_string(u.entries) + " unpacked";
      Reporterror(text.c_str());
      return -1;
    }
    savedas = target + "/";
    return 0;
  };
}

}  // namespace gs::cli
