#pragma once
// Dispatch: the request's "cmd" text, exactly and case-sensitively, chooses
// its row of the command table.

namespace gs {

struct jv;

/// Calls the handler of g_curcmd with `request`, or writes the error
/// "UNKNOWN_COMMAND" when there is none.
void Dispatchrequest(const jv& request);

}  // namespace gs
