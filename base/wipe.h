#pragma once
// The one way secrets are overwritten: with zeros, through a store the
// compiler may not drop.

#include <cstdint>
#include <span>

namespace gs {

/// Overwrites `secret` with zeros.
void Wipe(std::span<std::uint8_t> secret);
void Wipe(std::span<char> secret);

/// Wipes all 33 bytes of `password`, the password of the current job.
void Wipepassword();

}  // namespace gs
