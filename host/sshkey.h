#pragma once
// OpenSSH key handling of our own: the private-key container (version 1 of
// OpenSSH's format: "openssh-key-v1", here always ed25519 with cipher
// "aes256-ctr" and the "bcrypt" KDF), its PEM block, public key lines in the
// authorized-keys form and SHA256 fingerprints, and the bridge to libssh.
//
// libssh's own export writes aes128-cbc, which is why the container is
// written here; what OpenSSH's tools write for ed25519 keys (encrypted with
// aes256-ctr, or unencrypted) decodes here too.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <libssh/libssh.h>

#include "result.h"

namespace zdl {

inline constexpr const char* kKeyComment = "Zandrel";
inline constexpr unsigned kKeyRounds = 16;
inline constexpr size_t kKeySaltLen = 16;
// A damaged file may name any number of rounds; more than this is refused
// instead of keeping the member waiting for hours (OpenSSH's default is 16).
inline constexpr unsigned kKeyMaxRounds = 1024;

// An ed25519 key pair: the 32-byte private seed and the public key. The seed
// is wiped when the object goes away.
struct Ed25519Key {
  std::array<uint8_t, 32> seed{};
  std::array<uint8_t, 32> pub{};
  std::string comment;

  Ed25519Key() = default;
  Ed25519Key(const Ed25519Key&) = default;
  Ed25519Key& operator=(const Ed25519Key&) = default;
  ~Ed25519Key();
};

// A fresh key pair from the system's secure random source.
Result<Ed25519Key> generateEd25519();

// The PEM text of `key` encrypted under `password` (its bytes as given):
// aes256-ctr, bcrypt with a fresh 16-byte salt and 16 rounds, check integers
// from the random source, padding 1, 2, 3 … to a multiple of 16, base64
// lines of 64 characters between OpenSSH's marker lines.
Result<std::string> encodePrivateKey(const Ed25519Key& key, std::string_view password);

// Decodes a PEM OpenSSH private key holding one ed25519 key, either
// unencrypted or encrypted with aes256-ctr under bcrypt. Every failure (wrong
// password, damaged text, another format) is a failure; its text is for
// developers, callers word their own.
Result<Ed25519Key> decodePrivateKey(std::string_view pem, std::string_view password);

// The outer, unencrypted part of a key text, for callers that want to look
// before paying for the key derivation.
struct KeyContainer {
  std::string cipher, kdf, salt;
  uint32_t rounds = 0;
  std::string publicBlob;  // the public key in its SSH wire encoding
  std::string sealed;      // the (encrypted) private section
};
Result<KeyContainer> parseKeyContainer(std::string_view pem);
// The private section once decrypted: check integers, the one key, comment
// and padding; `publicBlob` must name the same key.
Result<Ed25519Key> parsePrivateSection(std::string_view plain, size_t blockSize, std::string_view publicBlob);

// The SSH wire encoding of an ed25519 public key.
std::string publicKeyBlob(const std::array<uint8_t, 32>& pub);
// "ssh-ed25519 AAAA…", with " comment" when there is one.
std::string publicKeyLine(const std::array<uint8_t, 32>& pub, std::string_view comment = "");
// "SHA256:" and the unpadded standard base64 of the blob's SHA-256, as
// OpenSSH shows fingerprints.
std::string fingerprint(std::string_view blob);

// A public key in the authorized-keys form: key type, blanks, the key data in
// base64, optionally blanks and a comment. The data must decode, name the
// same type and hold a well-formed key of that type.
struct PublicKey {
  std::string type;
  std::string blob;
  std::string comment;
};
Result<PublicKey> parseAuthorizedKey(std::string_view line);

// A libssh key able to sign SSH authentication. Shared, and only ever read
// after it is made: a connection may keep the one it took while another
// thread locks.
using Signer = std::shared_ptr<ssh_key_struct>;
Result<Signer> makeSigner(const Ed25519Key& key);

}  // namespace zdl
