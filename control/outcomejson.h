#pragma once
// The outcome of a decoding job as JSON: the summary the command line
// prints and the members the control replies add.

#include <span>
#include <string>

#include "app/outcome.h"

namespace gs {

/// `"blocks":{"read":N,"corrected":N,"unreadable":N,"notfound":N}`
void Appendpageblocks(std::string& out, const t_blockcounts& blocks);

/// `"blocks":{"total":N,"present":N,"rebuilt":N,"missing":N},"missing_pages":[...]`
void Appendfileblocks(std::string& out, const t_slotcounters& file, std::span<const int> missingpages);

/// One page: `{"path":...,"sheet":...,"status":[...],"file":...,"page":N,"blocks":{...},"ms":N}`.
void Appendpageoutcome(std::string& out, const t_pageoutcome& page, const t_outcome& outcome);

/// `{"ok":...,"pages":[...],"files":[...]}`: every page with what it said,
/// its file and its blocks, every file with its counters.
std::string Outcomejson(bool ok, const t_outcome& outcome);

}  // namespace gs
