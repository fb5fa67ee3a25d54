// The scanner commands, while no scanner library is plugged in: each answers
// as the scanner library missing.

#include "control/commands.h"
#include "control/responsewriter.h"

namespace gs {
namespace {

void Noscanner() { resp_error("UNSUPPORTED", "TWAIN not available (libsane.so.1 not loaded)"); }

}  // namespace

void c_scan_list(const jv&) { Noscanner(); }
void c_scan_source(const jv&) { Noscanner(); }
void c_scan_preview(const jv&) { Noscanner(); }
void c_scan(const jv&) { Noscanner(); }
void c_scan_close(const jv&) { Noscanner(); }

}  // namespace gs
