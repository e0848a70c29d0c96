#include "sshkey.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

#include "base64.h"
#include "bcrypt_pbkdf.h"

namespace zdl {

namespace {

constexpr std::string_view kBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kMagic{"openssh-key-v1\0", 15};
constexpr std::string_view kEd25519 = "ssh-ed25519";
constexpr std::string_view kCipher = "aes256-ctr";
constexpr std::string_view kKdf = "bcrypt";
constexpr size_t kAesKeyLen = 32, kAesIvLen = 16;

// Overwrites the whole buffer, spare capacity included, before it is freed.
void wipe(std::string& s) {
  s.resize(s.capacity());
  OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

// A string that holds secrets: wiped on every way out.
struct SecretString {
  std::string s;
  explicit SecretString(size_t reserve = 0) { s.reserve(reserve); }
  ~SecretString() { wipe(s); }
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
};

void putU32(std::string& out, uint32_t v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(b, 4);
}
void putString(std::string& out, std::string_view v) {
  putU32(out, uint32_t(v.size()));
  out.append(v);
}
std::string_view bytes(const std::array<uint8_t, 32>& a) {
  return {reinterpret_cast<const char*>(a.data()), a.size()};
}

// Reads the SSH wire encoding; every length is checked against what is left.
struct Reader {
  std::string_view s;
  size_t pos = 0;
  bool u32(uint32_t& v) {
    if (s.size() - pos < 4) return false;
    auto* p = reinterpret_cast<const uint8_t*>(s.data() + pos);
    v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    pos += 4;
    return true;
  }
  bool str(std::string_view& v) {
    uint32_t n;
    if (!u32(n) || s.size() - pos < n) return false;
    v = s.substr(pos, n);
    pos += n;
    return true;
  }
  bool done() const { return pos == s.size(); }
  std::string_view rest() const { return s.substr(pos); }
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The public half of a seed, as ed25519 defines it.
bool derivePublic(const std::array<uint8_t, 32>& seed, std::array<uint8_t, 32>& pub) {
  EVP_PKEY* pk = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
  if (!pk) return false;
  size_t n = pub.size();
  bool ok = EVP_PKEY_get_raw_public_key(pk, pub.data(), &n) == 1 && n == pub.size();
  EVP_PKEY_free(pk);
  return ok;
}

// AES-256-CTR over `in` (the same in both directions).
bool aes256ctr(const uint8_t* key, const uint8_t* iv, std::string_view in, std::string& out) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  out.resize(in.size());
  int n = 0, fin = 0;
  bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key, iv) == 1 &&
            EVP_EncryptUpdate(ctx, reinterpret_cast<uint8_t*>(out.data()), &n,
                              reinterpret_cast<const uint8_t*>(in.data()), int(in.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx, reinterpret_cast<uint8_t*>(out.data()) + n, &fin) == 1 &&
            size_t(n + fin) == in.size();
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

// The private section in the clear, padded to a multiple of `blockSize`.
void writePrivateSection(std::string& out, const Ed25519Key& key, uint32_t check, size_t blockSize) {
  putU32(out, check);
  putU32(out, check);
  putString(out, kEd25519);
  putString(out, bytes(key.pub));
  putU32(out, 64);
  out.append(bytes(key.seed));
  out.append(bytes(key.pub));
  putString(out, key.comment);
  for (uint8_t pad = 1; out.size() % blockSize != 0; ++pad) out += char(pad);
}

std::string pemWrap(std::string_view body) {
  std::string out;
  out.reserve(body.size() + body.size() / 64 + kBegin.size() + kEnd.size() + 4);
  out.append(kBegin).append("\n");
  for (size_t i = 0; i < body.size(); i += 64) out.append(body.substr(i, 64)).append("\n");
  out.append(kEnd).append("\n");
  return out;
}

// The container around a private section: header, the one public key, the section.
std::string container(std::string_view cipher, std::string_view kdf, std::string_view kdfOptions,
                      std::string_view publicBlob, std::string_view sealed) {
  std::string out;
  out.reserve(kMagic.size() + 64 + publicBlob.size() + sealed.size() + kdfOptions.size());
  out.append(kMagic);
  putString(out, cipher);
  putString(out, kdf);
  putString(out, kdfOptions);
  putU32(out, 1);
  putString(out, publicBlob);
  putString(out, sealed);
  return out;
}

// The unencrypted PEM form of a key, which libssh imports.
void plainPem(const Ed25519Key& key, SecretString& pem) {
  SecretString section(160 + key.comment.size());
  writePrivateSection(section.s, key, 0x5a444c31, 8);
  SecretString raw(section.s.size() + 128);
  raw.s = container("none", "none", "", publicKeyBlob(key.pub), section.s);
  SecretString body(raw.s.size() / 3 * 4 + 8);
  body.s = base64Encode(raw.s);
  pem.s = pemWrap(body.s);
}

}  // namespace

Ed25519Key::~Ed25519Key() { OPENSSL_cleanse(seed.data(), seed.size()); }

Result<Ed25519Key> generateEd25519() {
  Ed25519Key key;
  if (RAND_priv_bytes(key.seed.data(), int(key.seed.size())) != 1 || !derivePublic(key.seed, key.pub))
    return fail("the random source failed");
  return key;
}

std::string publicKeyBlob(const std::array<uint8_t, 32>& pub) {
  std::string out;
  putString(out, kEd25519);
  putString(out, bytes(pub));
  return out;
}

std::string publicKeyLine(const std::array<uint8_t, 32>& pub, std::string_view comment) {
  std::string line = std::string(kEd25519) + " " + base64Encode(publicKeyBlob(pub));
  if (!comment.empty()) line.append(" ").append(comment);
  return line;
}

std::string fingerprint(std::string_view blob) {
  uint8_t md[32];
  unsigned n = 0;
  EVP_Digest(blob.data(), blob.size(), md, &n, EVP_sha256(), nullptr);
  return "SHA256:" + base64Encode(std::string_view(reinterpret_cast<const char*>(md), n), false);
}

Result<std::string> encodePrivateKey(const Ed25519Key& key, std::string_view password) {
  uint8_t salt[kKeySaltLen];
  uint32_t check = 0;
  if (RAND_bytes(salt, sizeof salt) != 1 || RAND_bytes(reinterpret_cast<uint8_t*>(&check), sizeof check) != 1)
    return fail("the random source failed");
  uint8_t derived[kAesKeyLen + kAesIvLen];
  if (!bcryptPbkdf(reinterpret_cast<const uint8_t*>(password.data()), password.size(), salt, sizeof salt, derived,
                   sizeof derived, kKeyRounds))
    return fail("key derivation failed");
  SecretString section(160 + key.comment.size());
  writePrivateSection(section.s, key, check, 16);
  std::string sealed;
  bool ok = aes256ctr(derived, derived + kAesKeyLen, section.s, sealed);
  OPENSSL_cleanse(derived, sizeof derived);
  if (!ok) return fail("encryption failed");
  std::string kdfOptions;
  putString(kdfOptions, std::string_view(reinterpret_cast<const char*>(salt), sizeof salt));
  putU32(kdfOptions, kKeyRounds);
  return pemWrap(base64Encode(container(kCipher, kKdf, kdfOptions, publicKeyBlob(key.pub), sealed)));
}

Result<KeyContainer> parseKeyContainer(std::string_view pem) {
  pem = trim(pem);
  if (pem.substr(0, kBegin.size()) != kBegin || pem.size() < kBegin.size() + kEnd.size() ||
      pem.substr(pem.size() - kEnd.size()) != kEnd)
    return fail("no OpenSSH private key block");
  std::string_view inner = pem.substr(kBegin.size(), pem.size() - kBegin.size() - kEnd.size());
  std::string body;
  body.reserve(inner.size());
  for (char c : inner)
    if (!isBlank(c)) body += c;
  auto raw = base64Decode(body);
  if (!raw) return fail("the key block is not base64");
  Reader r{*raw};
  if (raw->substr(0, kMagic.size()) != kMagic) return fail("not an openssh-key-v1 container");
  r.pos = kMagic.size();
  KeyContainer c;
  std::string_view cipher, kdf, kdfOptions, pub, sealed;
  uint32_t count = 0;
  if (!r.str(cipher) || !r.str(kdf) || !r.str(kdfOptions) || !r.u32(count) || count != 1 || !r.str(pub) ||
      !r.str(sealed) || !r.done())
    return fail("damaged container");
  c.cipher = cipher;
  c.kdf = kdf;
  c.publicBlob = pub;
  c.sealed = sealed;
  if (cipher == "none") {
    if (kdf != "none" || !kdfOptions.empty()) return fail("unencrypted key with a KDF");
  } else if (cipher == kCipher) {
    if (kdf != kKdf) return fail("unsupported KDF");
    Reader o{kdfOptions};
    std::string_view salt;
    if (!o.str(salt) || !o.u32(c.rounds) || !o.done() || salt.empty() || salt.size() > 1024)
      return fail("damaged KDF options");
    if (c.rounds < 1 || c.rounds > kKeyMaxRounds) return fail("unsupported number of KDF rounds");
    c.salt = salt;
  } else {
    return fail("unsupported cipher");
  }
  const size_t block = cipher == "none" ? 8 : 16;
  if (sealed.empty() || sealed.size() % block != 0) return fail("private section of the wrong length");
  return c;
}

Result<Ed25519Key> parsePrivateSection(std::string_view plain, size_t blockSize, std::string_view publicBlob) {
  Reader r{plain};
  uint32_t check1 = 0, check2 = 0;
  std::string_view type, pub, priv, comment;
  if (!r.u32(check1) || !r.u32(check2) || check1 != check2) return fail("check integers differ");
  if (!r.str(type) || type != kEd25519 || !r.str(pub) || pub.size() != 32 || !r.str(priv) || priv.size() != 64 ||
      priv.substr(32) != pub || !r.str(comment))
    return fail("damaged private key");
  std::string_view pad = r.rest();
  if (pad.size() >= blockSize) return fail("damaged padding");
  for (size_t i = 0; i < pad.size(); ++i)
    if (uint8_t(pad[i]) != uint8_t(i + 1)) return fail("damaged padding");
  Ed25519Key key;
  std::memcpy(key.seed.data(), priv.data(), 32);
  std::memcpy(key.pub.data(), pub.data(), 32);
  key.comment = comment;
  std::array<uint8_t, 32> derived{};
  if (!derivePublic(key.seed, derived) || derived != key.pub) return fail("private and public key differ");
  if (publicKeyBlob(key.pub) != publicBlob) return fail("the container names another public key");
  return key;
}

Result<Ed25519Key> decodePrivateKey(std::string_view pem, std::string_view password) {
  auto c = parseKeyContainer(pem);
  if (!c) return fail(c.error());
  if (c->cipher == "none") return parsePrivateSection(c->sealed, 8, c->publicBlob);
  uint8_t derived[kAesKeyLen + kAesIvLen];
  if (!bcryptPbkdf(reinterpret_cast<const uint8_t*>(password.data()), password.size(),
                   reinterpret_cast<const uint8_t*>(c->salt.data()), c->salt.size(), derived, sizeof derived,
                   c->rounds))
    return fail("key derivation failed");
  SecretString plain(c->sealed.size());
  bool ok = aes256ctr(derived, derived + kAesKeyLen, c->sealed, plain.s);
  OPENSSL_cleanse(derived, sizeof derived);
  if (!ok) return fail("decryption failed");
  return parsePrivateSection(plain.s, 16, c->publicBlob);
}

Result<PublicKey> parseAuthorizedKey(std::string_view line) {
  line = trim(line);
  auto field = [&line]() {
    size_t n = 0;
    while (n < line.size() && line[n] != ' ' && line[n] != '\t') ++n;
    std::string_view f = line.substr(0, n);
    line.remove_prefix(n);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return f;
  };
  PublicKey k;
  k.type = field();
  std::string data(field());
  k.comment = line;
  if (k.type.empty() || data.empty()) return fail("not a public key line");
  auto blob = base64Decode(data);
  if (!blob) return fail("the key data is not base64");
  Reader r{*blob};
  std::string_view inner;
  if (!r.str(inner) || inner != k.type) return fail("the key data names another type");
  enum ssh_keytypes_e t = ssh_key_type_from_name(k.type.c_str());
  if (t == SSH_KEYTYPE_UNKNOWN) return fail("unknown key type");
  ssh_key key = nullptr;
  if (ssh_pki_import_pubkey_base64(data.c_str(), t, &key) != SSH_OK || !key) return fail("damaged public key");
  // Exactly the key: libssh's own encoding of what it read must be the data.
  char* again = nullptr;
  bool same = ssh_pki_export_pubkey_base64(key, &again) == SSH_OK && again && data == again;
  ssh_string_free_char(again);
  ssh_key_free(key);
  if (!same) return fail("damaged public key");
  k.blob = std::move(*blob);
  return k;
}

Result<Signer> makeSigner(const Ed25519Key& key) {
  SecretString pem(512);
  plainPem(key, pem);
  ssh_key k = nullptr;
  int rc = ssh_pki_import_privkey_base64(pem.s.c_str(), nullptr, nullptr, nullptr, &k);
  if (rc != SSH_OK || !k) return fail("libssh did not take the key");
  return Signer(k, ssh_key_free);
}

}  // namespace zdl
