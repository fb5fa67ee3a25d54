// Placeholder: replaced by the subsystem's implementation.
#include "decoder/procdata.h"

namespace gs {

t_procdata procdata;

void Nextdataprocessingstep(t_procdata& pd) { pd.step = 0; }

}  // namespace gs
