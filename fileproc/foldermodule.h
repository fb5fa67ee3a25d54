#pragma once
// The folder archives' library (libarchive, with what it pulls in) is loaded
// with a module of its own when a folder is first packed or unpacked
// (base/loadmodule.h).

#include "fileproc/folderarchive.h"

namespace gs {

/// The module's entry points (of this build: the module and the program are
/// built together).
struct t_foldermodule {
  int (*pack)(const std::string& dir, int fd, const std::function<void(const std::string& path)>& skipped,
              std::string& error);
  bool (*isarchive)(std::string_view name, std::span<const std::uint8_t> content);
  t_unpacked (*unpack)(std::span<const std::uint8_t> content, const std::string& target,
                       const std::function<void(const std::string& entry, const std::string& reason)>& refused);
};

/// The file name of the module.
inline constexpr const char* FOLDERMODULE_NAME = "libglyphsafe-folders.so";
/// Its entry: `const void* gs_foldermodule(void)`, the address of its `t_foldermodule`.
inline constexpr const char* FOLDERMODULE_ENTRY = "gs_foldermodule";
/// The environment variable that names the module's file instead.
inline constexpr const char* FOLDERMODULE_ENV = "GLYPHSAFE_FOLDERMODULE";

}  // namespace gs
