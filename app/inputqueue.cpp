/*
 * Keeps waiting files in a fixed array, oldest at index 0: adding writes at nqueue, taking copies
 * the front out and closes the gap.
 */
#include "app/inputqueue.h"

#include <algorithm>
#include <string_view>

#include "base/settings.h"
#include "base/status.h"

namespace gs {
namespace {

struct t_queueentry {
  char path[PATH_BYTES];
  int kind;
};

t_queueentry queue[QUEUE_ENTRIES];
int nqueue;

}  // namespace

int Addfiletoqueue(const char* path, int kind) {
  if (nqueue >= QUEUE_ENTRIES) {
    Reporterror("Input queue full");
    return -1;
  }
  // A path cut to fit would name some other file.
  if (path == nullptr || std::string_view(path).size() >= PATH_BYTES) {
    Reporterror("File name too long");
    return -1;
  }
  Copytext(queue[nqueue].path, sizeof queue[nqueue].path, path);
  queue[nqueue].kind = kind;
  nqueue++;
  return 0;
}

int Getfilefromqueue(char* buffer) {
  if (nqueue == 0) return -1;
  Copytext(buffer, PATH_BYTES, queue[0].path);
  const int kind = queue[0].kind;
  nqueue--;
  // With three entries nqueue is now 2, and entries 1 and 2 move to 0 and 1.
  std::move(queue + 1, queue + 1 + nqueue, queue);
  return kind;
}

// Old paths stay in the array, out of reach until overwritten.
void Clearqueue() { nqueue = 0; }

int Getqueuefreecount() { return QUEUE_ENTRIES - nqueue; }

}  // namespace gs
