#pragma once
// What the decode progress bar shows: the page's file and how far its
// reading has come, from the steps of the decoding job and its cells.

#include <string>

namespace gs {
struct t_procdata;
}

namespace gs::cli {

/// 0..100 for the page in `pd`: the searches before the cells take the first
/// tenth, the cells most of the rest, the last step the end.
int Decodepercent(const t_procdata& pd);

/// "PAGE: TEXT", with the decoder's words for a page read from a file
/// ("TWAIN image W*H px acquired") said as "read, W x H pixels".
std::string Progresstext(const std::string& page, const std::string& text);

}  // namespace gs::cli
