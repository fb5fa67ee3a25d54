#include "app/jobstate.h"

namespace gs {

// Until both job records exist there is never an active job.
bool Jobactive() { return false; }

}  // namespace gs
