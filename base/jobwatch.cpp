#include "base/jobwatch.h"

namespace gs {

t_jobwatch& Jobwatch() {
  static t_jobwatch watch;
  return watch;
}

}  // namespace gs
