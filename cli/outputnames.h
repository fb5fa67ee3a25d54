#pragma once
// Names of the bitmap pages the encoding job writes, as the CLI reports them.

#include <string>

namespace gs {
struct t_printdata;
}

namespace gs::cli {

/// The output pattern for encoding `input`: `output` as given, or, when it is
/// an existing folder, NAME.bmp inside it, NAME being the input's file name
/// without directory and extension; with `output` empty, NAME.bmp in the
/// current folder.
std::string Outputpattern(const std::string& input, const std::string& output);

/// File name of page `page` (0-based) of `npages` written after `pattern`:
/// the pattern itself (".bmp" added when it has no extension) for one page,
/// else "_0001", "_0002" ... inserted before the extension.
std::string Pagefilename(const std::string& pattern, int page, int npages);

/// Pages the job's stream fills (0 before the layout is known), and the pages
/// already output.
int Pagecount(const t_printdata& pd);
int Pageswritten(const t_printdata& pd);

}  // namespace gs::cli
