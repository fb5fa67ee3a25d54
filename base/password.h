#pragma once
// Obtaining the password of an encryption or decryption: from the control
// interface's preset when one is set, otherwise from the front end's question.

namespace gs {

/// Asks once (before decrypting). 0 when `password` holds it, -1 when cancelled
/// or when no front end can ask.
int Getpassword();
/// Asks twice (before encrypting). 0 when `password` holds the confirmed
/// password (possibly empty), -1 when cancelled or when no front end can ask.
int Confirmpassword();

}  // namespace gs
