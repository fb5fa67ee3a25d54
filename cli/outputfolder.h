#pragma once
// Output places checked before any page is read or written, so that a run
// never fails at its end for a folder that is not there.

#include <string>

namespace gs::cli {

/// Makes the folder `dir` (a trailing '/' allowed) when it does not exist,
/// one level only, as mkdir does. Returns 0, or -1 with `error` naming the
/// folder and the reason ("cannot make the folder 'out/': No such file or
/// directory", "'out' is not a folder").
int Makeoutputfolder(const std::string& dir, std::string& error);

/// Checks that the folder of the output file `path` exists and is a folder
/// one may write into. Returns 0, or -1 with `error` = "WHAT: PATH: REASON".
int Checkoutputfolder(const char* what, const std::string& path, std::string& error);

}  // namespace gs::cli
