#pragma once
// bcrypt-pbkdf: the password-based key derivation of OpenSSH's encrypted
// private keys (PBKDF2-like rounds of a bcrypt hash over SHA-512 digests of
// password and salt, output bytes spread over the blocks).
#include <cstddef>
#include <cstdint>

namespace zdl {

// Fills out[0..outLen) from the password and salt with `rounds` rounds.
// False for parameters the algorithm does not define: an empty password or
// salt, zero rounds, no output or more than 1024 bytes of it.
bool bcryptPbkdf(const uint8_t* pass, size_t passLen, const uint8_t* salt, size_t saltLen, uint8_t* out,
                 size_t outLen, unsigned rounds);

}  // namespace zdl
