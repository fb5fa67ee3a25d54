// Placeholder: replaced by the subsystem's implementation.
#include "encoder/pagesetup.h"

namespace gs {

t_pagesetup pagesetup;
int resx;
int resy;

std::function<std::optional<t_printerinfo>()>& Defaultprinterhook() {
  static std::function<std::optional<t_printerinfo>()> hook;
  return hook;
}

void Initializeprintsettings() { pagesetup.initialized = true; }
void Closeprintsettings() {}

}  // namespace gs
