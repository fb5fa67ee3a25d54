#pragma once
// Names of the bitmap pages the encoding job writes, as the CLI reports them.

#include <string>

namespace gs {
struct t_printdata;
}

namespace gs::cli {

/// The output pattern for encoding `input`: `output` as given, or, when it is
/// an existing folder or ends in '/', NAME.bmp inside it, NAME being the input's file name
/// without directory and extension; with `output` empty, NAME.bmp in the
/// current folder.
std::string Outputpattern(const std::string& input, const std::string& output);

/// Pages the job's stream fills, its recovery pages included (0 before the
/// page layout is known).
int Pagecount(const t_printdata& pd);

}  // namespace gs::cli
