#pragma once
// Reading back what an encoding job wrote, as a user checks a backup before
// deleting the original: the pages (bitmap files or a PDF) are decoded like
// scans and the file they restore is compared with the original, byte for
// byte.

#include <span>
#include <string>
#include <utility>

#include "app/outcome.h"

namespace gs {

struct t_verifyresult {
  t_verifyresult() = default;
  t_verifyresult(bool r, std::string why) : restored(r), reason(std::move(why)) {}
  bool restored = false;  // the pages give back exactly the original
  std::string reason;     // why not, when not
  t_outcome outcome;      // what the pages gave
};

/// Decodes `files` in order and compares the one file they hold with the file
/// at `original`. Runs the decoder to completion on the calling (main) thread
/// with autosave off, so nothing is saved; an encrypted file is decrypted with
/// the password the askpassword hook gives. Needs an idle decoder and free
/// file slots (the reason says so otherwise) and leaves them so.
t_verifyresult Verifywritten(std::span<const std::string> files, const std::string& original);

}  // namespace gs
