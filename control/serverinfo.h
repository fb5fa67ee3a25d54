#pragma once
// What the command replies say about the server itself.

#include <string>

namespace gs {

/// The build identifier: a tag, "-ctl-", the configure date as eight digits
/// and a letter.
const char* Controlbuildid();
/// Full path of the socket the server listens on.
std::string Controlsocketpath();
/// Path of the discovery file.
std::string Controldiscoveryfile();

}  // namespace gs
