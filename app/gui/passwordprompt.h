#pragma once
// The password question of the desktop program (a plain prompt until the
// password dialogs come): typed characters are not shown unless the
// "Password in open text" setting asks for it.

namespace gs {

/// Asks into `out` (32 characters and a terminator); `confirm` asks twice and
/// repeats until both agree. 0 when given, -1 when cancelled.
int Askpasswordprompt(bool confirm, char* out);

}  // namespace gs
