#pragma once
// The cover sheet: a first sheet of plain text that tells a reader, without
// this program, what the pages are and how to get the file back.

#include <string>
#include <string_view>
#include <vector>

#include "encoder/printdata.h"

namespace gs {

/// Characters per line of the text sheets.
inline constexpr std::size_t TEXT_COLUMNS = 80;

/// The cover sheet's lines for the job once its pages are measured out
/// (step 6 done): what this is, the file (name, size, time, SHA-256,
/// compressed, encrypted), the data and recovery pages and their order, the
/// settings, how to restore it and where the format is written down.
std::vector<std::string> Coversheet(const t_printdata& pd);

/// `text` in lines of at most `columns` characters, broken at spaces where
/// a line has them; the text's own line breaks are kept, tabs become spaces.
std::vector<std::string> Wraptext(std::string_view text, std::size_t columns = TEXT_COLUMNS);

/// The description of the page format and of the recovery pages (the
/// program's copy of docs/format.md).
std::string_view Formattext();

}  // namespace gs
