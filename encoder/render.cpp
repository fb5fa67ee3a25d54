// Placeholder: replaced by the subsystem's implementation.
#include "encoder/printdata.h"

namespace gs {

void Printnextpage(t_printdata& pd) { pd.step = 0; }

}  // namespace gs
