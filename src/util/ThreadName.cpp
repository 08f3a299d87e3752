/*
 * Sets the calling thread's name from a zero-filled 16-byte copy, which therefore stays
 * terminated.
 */
#include "util/ThreadName.h"

#include <pthread.h>

#include <cstring>

namespace Utils {

void NameThisThread(const char* name) {
  char cut[16] = {};
  std::strncpy(cut, name, sizeof(cut) - 1);
  pthread_setname_np(pthread_self(), cut);
}

}  // namespace Utils
