// Placeholder: replaced by the subsystem's implementation.
#include "encoder/printdata.h"

namespace gs {

t_printdata printdata;

void Printfile(const char*, const char*) {}
void Nextdataprintingstep(t_printdata&) {}
void Stopprinting(t_printdata& pd) { pd.step = 0; }

}  // namespace gs
