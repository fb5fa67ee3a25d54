/*
 * Runs one throwaway thread through pthread_exit and joins it, so its exit is complete before
 * Loadthreadunwinder returns.
 */
#include "scanner/unwinderready.h"

#include <pthread.h>

#include <mutex>

namespace gs {
namespace {

extern "C" void* Exitatonce(void*) { pthread_exit(nullptr); }

}  // namespace

void Loadthreadunwinder() {
  static std::once_flag once;
  std::call_once(once, [] {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, Exitatonce, nullptr) == 0) pthread_join(thread, nullptr);
  });
}

}  // namespace gs
