// Anything a damaged account file can hold in its key: as PEM text, as the
// binary container inside a well-formed PEM block, and as a decrypted private
// section. The key derivation runs only for containers that ask for a single
// round, so the fuzzer spends its time in the parsers.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base64.h"
#include "sshkey.h"

namespace {

void decode(const std::string& pem) {
  auto c = zdl::parseKeyContainer(pem);
  if (!c || (c->cipher != "none" && c->rounds > 1)) return;
  auto key = zdl::decodePrivateKey(pem, "fuzz password");
  if (!key) return;
  // What decodes must also make a signer and encode again.
  if (!zdl::makeSigner(*key)) std::abort();
  if (zdl::publicKeyBlob(key->pub) != c->publicBlob) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  decode(in);
  decode("-----BEGIN OPENSSH PRIVATE KEY-----\n" + zdl::base64Encode(in) + "\n-----END OPENSSH PRIVATE KEY-----\n");
  (void)zdl::parsePrivateSection(in, 16, std::string_view());
  (void)zdl::parseAuthorizedKey(in);
  return 0;
}
