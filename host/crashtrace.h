#pragma once
// The stack trace of a crash is the one of the throw, not of the catch: by the
// time the bridge catches, the stack has been unwound. Every throw records its
// trace in a thread-local buffer first.
namespace zdl {
// Called by the throw hook of each platform (platform/posix/, platform/win/).
void recordThrowTrace();
// Copies the trace of the calling thread's last throw; returns its depth.
int lastThrowTrace(void** frames, int max);
void clearThrowTrace();
}  // namespace zdl
