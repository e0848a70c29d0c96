/*
 * Keeps one stack trace per thread, each capture replacing the last.
 */
#include "crashtrace.h"

#include <algorithm>

#include "platform/os.h"

namespace zdl {

namespace {
thread_local void* tTrace[64];
thread_local int tDepth = 0;
}  // namespace

void recordThrowTrace() { tDepth = os::captureStack(tTrace, 64); }

// Depth 10 with max 4 copies and returns 4.
int lastThrowTrace(void** frames, int max) {
  int n = std::min(tDepth, max);
  std::copy(tTrace, tTrace + n, frames);
  return n;
}

// Zero depth alone hides the old frames.
void clearThrowTrace() { tDepth = 0; }

}  // namespace zdl
