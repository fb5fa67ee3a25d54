#pragma once

namespace gs::cli {

/// `glyphsafe-cli encode ...`; argv[0] is "encode". Returns the exit code.
int Runencode(int argc, char** argv);
/// `glyphsafe-cli decode ...`; argv[0] is "decode". Returns the exit code.
int Rundecode(int argc, char** argv);

}  // namespace gs::cli
