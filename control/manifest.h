#pragma once
// The machine-readable description of the protocol that "describe" returns:
// transport, conventions, every command of the command table with its
// parameters and example, workflows and the state model.

#include <string_view>

namespace gs {

/// Appends the manifest's members (without the enclosing braces) for a
/// server listening on `socketpath` that wrote its discovery file to
/// `discoveryfile`.
void append_manifest(std::string_view socketpath, std::string_view discoveryfile);

}  // namespace gs
