/*
 * Finishtransfer is the shared path for a picture, run from Scannerturn or from the request that
 * Startscanner's hook posts. Keepdelivering then tries again at idle moments until
 * Deliverscannedpictures returns 0.
 */
#include "app/scannerloop.h"

#include "app/jobstate.h"
#include "app/mainloop.h"
#include "scanner/scannerhooks.h"
#include "scanner/twain.h"

namespace gs {
namespace {

constexpr int READER_WAIT_MS = 1;

bool redeliverywatched = false;  // main thread

// Pictures that found the decoder busy go on when it is idle again.
void Keepdelivering() {
  if (Deliverscannedpictures() == 0 || redeliverywatched) return;
  // Keeps one idle callback outstanding however many transfers end; the callback clears it first
  // so that it can register again.
  redeliverywatched = true;
  Whenidle([] {
    redeliverywatched = false;
    Keepdelivering();
  });
}

void Finishtransfer() {
  GetpicturefromTWAIN();
  Keepdelivering();
}

}  // namespace

void Startscanner() {
  twainstate = 1;
  LoadTWAINlibrary();
  Scannerhooks().transferended = [] { Postrequest(Finishtransfer); };
}

void Scannerturn() {
  Finishtransfer();
  if (twainstate > 4 && !Jobactive()) Waitforpicture(READER_WAIT_MS);
}

void Closescannermanager() { CloseTWAINmanager(); }

void Closescannerlibrary() {
  CloseTWAINlibrary();
  Scannerhooks().transferended = nullptr;
}

}  // namespace gs
