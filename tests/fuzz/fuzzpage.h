#pragma once
// Runs the decoding job on whatever page the fuzzer handed in, to its end.

#include "decoder/procdata.h"

namespace gs::fuzz {

inline void Runpage() {
  // Every step is bounded and the job always ends; the limit only turns a
  // regression into a reported hang instead of a stuck fuzzer.
  for (long n = 0; procdata.step != 0; n++) {
    if (n > 4000000) __builtin_trap();
    Nextdataprocessingstep(procdata);
  }
}

}  // namespace gs::fuzz
