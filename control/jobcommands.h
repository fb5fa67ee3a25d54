#pragma once
// What the job commands leave for the connection loop.

namespace gs {

/// True once after a confirmed "quit" on this thread wrote its reply: the
/// connection loop sends the reply first, then ends the program.
bool Takequitrequest();

/// Notes that a request on this thread started a job (decode, encode, print,
/// scan), so that the connection stays open while it runs however long.
void Noteownjob();
/// True while a job this thread's connection started still runs.
bool Ownjobrunning();

}  // namespace gs
