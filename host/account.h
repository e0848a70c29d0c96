#pragma once
// The account: "account.json" in the data folder, holding the service's
// address and pinned host key and the member's private key encrypted under the
// password; the password rule; making and unlocking the key; and the one
// unlocked key of the process.
#include <string>
#include <string_view>

#include "result.h"
#include "sshkey.h"

namespace zdl {

struct Account {
  std::string host;
  int port = 0;
  std::string hostKey;      // authorized-keys line, pinned for every connection
  std::string key;          // PEM of the OpenSSH private key, encrypted
  std::string fingerprint;  // of the member's key, as the service reported it
  std::string name;
  std::string community;
};

// What loadAccount found. `exists`: the file was read, decoded as an account
// object and its key is not empty. `account` holds whatever decoded.
struct AccountFile {
  Account account;
  bool exists = false;
};

std::string accountPath();
// Reads the file anew on every call; reports nothing.
AccountFile loadAccount();
// Creates the data folder (0700) and replaces the file atomically (0600):
// members in table order, two-blank indent, no trailing line break. On
// failure the previous file stays as it was and no ".tmp" sibling is left.
Status saveAccount(const Account& account);

// At least 8 characters, counted as Unicode code points; nothing trimmed.
Status checkPassword(std::string_view password);

struct NewKey {
  Signer signer;
  std::string key;  // PEM text for Account::key
};
// A fresh ed25519 key pair, its PEM text encrypted under the password's
// UTF-8 bytes (comment "Zandrel"), and the signer made from it.
Result<NewKey> newKey(std::string_view password);

// Decrypts the account's key. Any failure, whatever its cause, is "Wrong
// password".
Result<Signer> unlock(const Account& account, std::string_view password);

// The process's unlocked key: empty while locked ("locked" means exactly
// that). Each accessor holds the lock accMu for no more than reading or
// replacing the pointer, never across file or network work.
//
// signer() hands out a shared reference: a connection authenticates with the
// key it took even when another thread locks meanwhile; the key itself is
// freed when the last holder lets go. Holders use the key only to
// authenticate (ssh_userauth_publickey) and never change or free it
// themselves.
void setSigner(Signer key);
void clearSigner();
Signer signer();
bool unlocked();

}  // namespace zdl
