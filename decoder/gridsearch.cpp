// Placeholder: replaced by the subsystem's implementation.
#include "decoder/procdata.h"

namespace gs {

void Getgridposition(t_procdata& pd) { pd.step = 0; }
void Getgridintensity(t_procdata& pd) { pd.step = 0; }
void Getxangle(t_procdata& pd) { pd.step = 0; }
void Getyangle(t_procdata& pd) { pd.step = 0; }
float Findpeaks(const int*, int, float*, float*) { return 0; }

}  // namespace gs
