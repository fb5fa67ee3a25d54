#include "control/outcomejson.h"

#include "base/jsonstring.h"
#include "base/settings.h"

namespace gs {
namespace {

void Member(std::string& out, const char* name, long long value) {
  out += '"';
  out += name;
  out += "\":";
  out += std::to_string(value);
}

}  // namespace

void Appendpageoutcome(std::string& j, const t_pageoutcome& p, const t_outcome& o) {
  j += "{\"path\":";
  Appendjsonstring(j, Shownpath(p));
  j += ",\"sheet\":";
  j += p.sheet > 0 ? std::to_string(p.sheet) : "null";
  j += ",\"status\":[";
  for (std::size_t k = 0; k < p.status.size(); k++) {
    if (k > 0) j += ',';
    Appendjsonstring(j, p.status[k]);
  }
  j += "],\"file\":";
  if (p.file >= 0) {
    Appendjsonstring(j, o.files[static_cast<std::size_t>(p.file)].name);
    j += ",\"page\":" + std::to_string(p.page);
  } else {
    j += "null";
  }
  j += ',';
  Appendpageblocks(j, p.blocks);
  j += ",\"ms\":" + std::to_string(static_cast<long long>(p.seconds * 1000 + 0.5));
  j += '}';
}

namespace {

void Appendfile(std::string& j, const t_fileoutcome& f) {
  const t_slotcounters& c = f.last;
  j += "{\"name\":";
  Appendjsonstring(j, f.name);
  j += ",\"origsize\":" + std::to_string(c.origsize);
  j += ",\"datasize\":" + std::to_string(c.datasize);
  j += ",\"encrypted\":";
  j += (c.mode & MODE_ENCRYPTED) != 0 ? "true" : "false";
  j += ",\"npages\":" + std::to_string(c.npages);
  j += ",\"nblock\":" + std::to_string(c.nblock);
  j += ",\"ndata\":" + std::to_string(c.ndata);
  j += ",\"goodblocks\":" + std::to_string(c.goodblocks);
  j += ",\"badblocks\":" + std::to_string(c.badblocks);
  j += ",\"restoredbytes\":" + std::to_string(c.restoredbytes);
  j += ",\"recoveredblocks\":" + std::to_string(c.recoveredblocks);
  j += ",\"rempages\":[";
  for (int k = 0; k < NREMPAGES && c.rempages[k] != 0; k++) {
    if (k > 0) j += ',';
    j += std::to_string(c.rempages[k]);
  }
  j += "],\"complete\":";
  j += Complete(c) ? "true" : "false";
  j += ',';
  Appendfileblocks(j, f.last, f.missingpages);
  j += ",\"saved\":";
  if (f.saved.empty()) {
    j += "null";
  } else {
    Appendjsonstring(j, f.saved);
  }
  if (!f.error.empty()) {
    j += ",\"error\":";
    Appendjsonstring(j, f.error);
  }
  // A file's recovery pages, held for it: never saved, never an error.
  if (f.recoverypages) j += ",\"recovery_pages\":true";
  j += '}';
}

}  // namespace

void Appendpageblocks(std::string& out, const t_blockcounts& blocks) {
  out += "\"blocks\":{";
  Member(out, "read", blocks.read);
  out += ',';
  Member(out, "corrected", blocks.corrected);
  out += ',';
  Member(out, "unreadable", blocks.unreadable);
  out += ',';
  Member(out, "notfound", blocks.notfound);
  out += '}';
}

void Appendfileblocks(std::string& out, const t_slotcounters& file, std::span<const int> missingpages) {
  out += "\"blocks\":{";
  Member(out, "total", Blockstotal(file));
  out += ',';
  Member(out, "present", Blockspresent(file));
  out += ',';
  Member(out, "rebuilt", Blocksrebuilt(file));
  out += ',';
  Member(out, "missing", Blocksmissing(file));
  out += "},\"missing_pages\":[";
  for (std::size_t k = 0; k < missingpages.size(); k++) {
    if (k > 0) out += ',';
    out += std::to_string(missingpages[k]);
  }
  out += ']';
}

std::string Outcomejson(bool ok, const t_outcome& outcome) {
  std::string j = "{\"ok\":";
  j += ok ? "true" : "false";
  j += ",\"pages\":[";
  for (std::size_t i = 0; i < outcome.pages.size(); i++) {
    if (i > 0) j += ',';
    Appendpageoutcome(j, outcome.pages[i], outcome);
  }
  j += "],\"files\":[";
  for (std::size_t i = 0; i < outcome.files.size(); i++) {
    if (i > 0) j += ',';
    Appendfile(j, outcome.files[i]);
  }
  j += "]}";
  return j;
}

}  // namespace gs
