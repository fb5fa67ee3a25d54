/*
 * Reads job activity from the shared step fields, where 0 means idle.
 */
#include "app/jobstate.h"

#include "decoder/procdata.h"
#include "decoder/scanpages.h"
#include "encoder/printdata.h"

namespace gs {

bool Jobactive() { return procdata.step != 0 || printdata.step != 0; }

bool Jobpending() { return Jobactive() || Scanpagespending(); }

}  // namespace gs
