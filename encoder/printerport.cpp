/*
 * Holds the process-wide printer hook, created empty on first use.
 */
#include "encoder/printerport.h"

namespace gs {

std::function<std::unique_ptr<Printerport>()>& Printerporthook() {
  static std::function<std::unique_ptr<Printerport>()> hook;
  return hook;
}

}  // namespace gs
