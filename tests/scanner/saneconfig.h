#pragma once
// A private SANE configuration for tests: the `test` and `pnm` backends only,
// in a folder of the test's own, so the system's configuration is never read.

#include <stdlib.h>

#include <fstream>
#include <string>

#include "common/tempdir.h"

namespace gs::test {

/// The test backend's settings: Grey, 8 bits, 300 dpi in steps of 1, the
/// "Grid" picture (10 mm squares), a continuous frame up to 300 mm.
inline constexpr const char* TEST_CONF =
    "number_of_devices 2\nmode Gray\ndepth 8\nresolution_min 1.0\nresolution_max 1200.0\n"
    "resolution_quant 1.0\nresolution 300.0\ntest-picture \"Grid\"\ngeometry_min 0.0\ngeometry_max 300.0\n"
    "geometry_quant 0.0\ntl_x 0.0\ntl_y 0.0\nbr_x 215.9\nbr_y 279.4\n";

/// Writes dll.conf and test.conf (with `extra` lines appended) into `dir`
/// and points SANE_CONFIG_DIR at it (no trailing ':': only this folder).
inline void Usesaneconfig(const Tempdir& dir, const std::string& extra = "") {
  std::ofstream(dir.File("dll.conf")) << "test\npnm\n";
  std::ofstream(dir.File("test.conf")) << TEST_CONF << extra;
  ::setenv("SANE_CONFIG_DIR", dir.Path().c_str(), 1);
  ::unsetenv("SANE_DEFAULT_DEVICE");
  ::unsetenv("GLYPHSAFE_SANE_OPTIONS");
}

}  // namespace gs::test
