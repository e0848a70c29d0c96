// Anything a member can paste: the parser must end in a record or the one
// message, and a record it accepts must survive building and parsing again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "invitation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto inv = zdl::parseInvitation(text);
  if (!inv) {
    if (inv.error().empty()) std::abort();
    return 0;
  }
  auto again = zdl::parseInvitation(zdl::invitationText(inv->h, inv->p, inv->k, inv->c));
  if (!again || again->h != inv->h || again->p != inv->p || again->c != inv->c ||
      again->k != zdl::trimWhiteSpace(inv->k))
    std::abort();
  return 0;
}
