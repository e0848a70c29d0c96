#pragma once
// Every bound the link, the bridge and the files on disk keep, in one place.
// The times are what a slow but working service and network stay well
// inside; the sizes are what no legitimate use comes near.
#include <chrono>
#include <cstddef>

namespace zdl {

struct LinkLimits {
  // Establishing a connection: TCP, greeting and key exchange, and again
  // for the authentication.
  std::chrono::milliseconds dial{15000};
  // A connection from which nothing has been heard for this long is asked
  // for a sign of life (an SSH keep-alive that must be answered)…
  std::chrono::milliseconds keepAliveEvery{15000};
  // …and closed when it stays silent for this many more such periods; its
  // calls fail with the lost-connection message.
  int keepAliveMisses = 3;
  // A call whose command neither takes input nor prints anything for this
  // long fails. Transfers move in pieces of their own calls, so only a
  // stalled piece counts, never the whole transfer.
  std::chrono::milliseconds callIdle{120000};
};

// The limits in force; tests shorten them.
LinkLimits linkLimits();
void setLinkLimits(const LinkLimits& l);

// One reply of the service (a file piece of 512 KiB or a text file of 1 MiB
// for the editor, JSON-escaped, stays far below).
inline constexpr size_t kMaxReplyBytes = 32u << 20;
// One request body of the browser bridge (the largest is a file piece or a
// text file being saved, JSON-escaped).
inline constexpr size_t kMaxRequestBytes = 16u << 20;
// account.json and settings.json (a few hundred bytes each).
inline constexpr size_t kMaxStateFileBytes = 1u << 20;

}  // namespace zdl
