// Placeholder: replaced by the subsystem's implementation.
#include "decoder/procdata.h"

namespace gs {

int Decodeblock(t_procdata&, int, int, t_data*) { return -1; }

}  // namespace gs
