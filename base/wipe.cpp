#include "base/wipe.h"

#include <string.h>

#include "base/settings.h"

namespace gs {

// explicit_bzero: a store the compiler may not drop as dead.
void Wipe(std::span<std::uint8_t> secret) { ::explicit_bzero(secret.data(), secret.size()); }

void Wipe(std::span<char> secret) { ::explicit_bzero(secret.data(), secret.size()); }

void Wipepassword() { Wipe(std::span<char>(password)); }

}  // namespace gs
