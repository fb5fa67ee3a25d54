/*
 * Turns a name read from paper into an output path left in the shared buffer `outfile`. The name
 * is cleaned first on both routes. Then either the preset `gs_auto_outfile` settles the path
 * without a question, or the cleaned name joins the folder part of the previous `outfile` and the
 * front end's hook may change the result.
 */
#include "fileproc/selectoutfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "base/settings.h"
#include "base/shellhooks.h"
#include "codec/block.h"

namespace gs {

std::string Safefilename(std::string_view stored) {
  std::string name(stored.substr(0, std::min(stored.find('\0'), static_cast<std::size_t>(FILENAME_CHARS))));
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
  }
  // Tested before leading dots are replaced, or ".." would come out as "__" instead of the default
  // name. Slashes are already gone here: "../x" has become ".._x" and leaves as "___x".
  if (name.find_first_not_of('.') == std::string::npos) return DEFAULT_OUTNAME;
  if (name.starts_with("..")) name.replace(0, 2, "__");
  if (name.starts_with('.')) name[0] = '_';
  return name;
}

namespace {

bool Isdirectory(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Joinpath(std::string dir, const std::string& name) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + name;
}

}  // namespace

int Selectoutfile(const char* name, Existingfile* existing) {
  const std::string safe = Safefilename(name ? std::string_view(name, strnlen(name, 64)) : std::string_view());
  if (gs_auto_outfile[0] != '\0') {
    // No one is asked, so no one agreed to lose a file.
    if (existing != nullptr) *existing = Existingfile::nextfree;
    std::string path(gs_auto_outfile, strnlen(gs_auto_outfile, PATH_BYTES - 1));
    if (Isdirectory(path.c_str()) || path.back() == '/') path = Joinpath(path, safe);
    Copytext(outfile, sizeof outfile, path.c_str());
    return 0;
  }
  // Propose the folder of the last save with this file's name.
  std::string current(outfile, strnlen(outfile, PATH_BYTES - 1));
  const std::size_t slash = current.rfind('/');
  const std::string proposal = slash == std::string::npos ? safe : current.substr(0, slash + 1) + safe;
  Copytext(outfile, sizeof outfile, proposal.c_str());
  auto& hooks = Shellhooks();
  if (!hooks.askoutfile || hooks.askoutfile(safe.c_str(), outfile) != 0) return -1;
  outfile[PATH_BYTES - 1] = '\0';
  // Read only after the hook has returned, so a choice it stored there during the question counts.
  if (existing != nullptr) *existing = hooks.askoutfileexisting;
  return 0;
}

}  // namespace gs
