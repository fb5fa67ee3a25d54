#pragma once
// What the job commands leave for the connection loop.

namespace gs {

/// True once after a confirmed "quit" on this thread wrote its reply: the
/// connection loop sends the reply first, then ends the program.
bool Takequitrequest();

}  // namespace gs
