#pragma once
// The readers whose libraries are large (PNG, TIFF, JPEG, PDF) live in a
// module of their own (base/loadmodule.h), loaded when the first page in one
// of those formats arrives, so that a program that reads none of them never
// maps poppler, libtiff and the rest.

#include <cstdint>
#include <memory>
#include <string>

#include "decoder/scanfiles/scanimage.h"
#include "decoder/scanfiles/scansource.h"

namespace gs {

class t_scandocument;

/// The module's entry points, one table (of this build: the module and the
/// program are built together).
struct t_scanmodule {
  void (*setlimits)(std::uint64_t maxscanbytes, long maxpdfoperators);
  void (*setworkers)(void (*run)(int n, const t_scantask& task));
  void (*setinterrupts)(bool (*interrupted)());
  t_scanerror (*readpng)(const t_scansource& file, t_scanpage& page);
  t_scanerror (*readjpeg)(const t_scansource& file, t_scanpage& page);
  t_scanerror (*opentiff)(std::shared_ptr<const t_scansource> file, std::unique_ptr<t_scandocument>& doc);
  t_scanerror (*openpdf)(std::shared_ptr<const t_scansource> file, std::unique_ptr<t_scandocument>& doc);
};

/// The file name of the module.
inline constexpr const char* SCANMODULE_NAME = "libglyphsafe-scanformats.so";
/// Its entry: `const void* gs_scanmodule(void)`, the address of its `t_scanmodule`.
inline constexpr const char* SCANMODULE_ENTRY = "gs_scanmodule";
/// The environment variable that names the module's file instead.
inline constexpr const char* SCANMODULE_ENV = "GLYPHSAFE_SCANMODULE";

/// The module, loaded on first use (any thread); null when it cannot be
/// loaded, with the reason in `why`.
const t_scanmodule* Scanmodule(std::string& why);

}  // namespace gs
