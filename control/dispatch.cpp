/*
 * Passes a request to the handler its command names, and answers an unknown command with an error.
 */
#include "control/dispatch.h"

#include "control/commandtable.h"
#include "control/responsewriter.h"

namespace gs {

void Dispatchrequest(const jv& request) {
  if (const t_commandrow* row = Findcommand(g_curcmd)) return row->handler(request);
  resp_error("UNKNOWN_COMMAND", "unknown command; try 'describe'");
}

}  // namespace gs
