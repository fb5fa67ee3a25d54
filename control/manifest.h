#pragma once
// The machine-readable description of the protocol that "describe" returns:
// transport, conventions, the twenty commands with their parameters and
// examples, workflows and the state model.

#include <string_view>

namespace gs {

/// Appends the manifest's members (without the enclosing braces) for a
/// server listening on `socketpath` that wrote its discovery file to
/// `discoveryfile`.
void append_manifest(std::string_view socketpath, std::string_view discoveryfile);

}  // namespace gs
