// Password hashing and verification (Argon2id through libsodium).
//
// Contract
//   hashPassword turns a clear password into a self-describing Argon2id
//   string ("$argon2id$v=19$m=...,t=...,p=...$salt$hash") with a fresh random
//   salt; verifyPassword checks a clear password against such a string in
//   constant time. Neither ever logs or keeps the clear text.
//   Used for the verifiers of the workbook and store files and for operator
//   passwords. The cost is interactive-grade (tens of milliseconds), so
//   callers that check the same file many times cache the outcome
//   (VerifiedCache below).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace till::security {

// Throws std::runtime_error if the hash cannot be computed (out of memory).
std::string hashPassword(std::string_view clear);

// True when `clear` is the password `hash` was made from. A malformed hash is
// simply not a match.
bool verifyPassword(std::string_view hash, std::string_view clear);

// True when `text` has the form of a hash made by hashPassword, so that a
// writer can tell a clear password from one already hashed.
bool looksHashed(std::string_view text);

// Remembers, for this process, which (key, verifier, password) triples were
// verified, so a file opened again and again is checked once. Only a keyed
// digest of the password is kept, never the password.
class VerifiedCache {
 public:
  // Same result as verifyPassword(verifier, clear), memoised per key.
  static bool verify(std::string_view key, std::string_view verifier, std::string_view clear);
};

// Remembers the one password that last passed a check, as a keyed digest
// (never the password), for a holder that is checked again and again with
// the same one: a pooled store handle. The digest key is the process's own.
class PasswordMemo {
 public:
  bool matches(std::string_view clear) const;
  void remember(std::string_view clear);

 private:
  using Digest = std::array<unsigned char, 16>;  // SipHash-2-4, 128-bit
  static Digest digestOf(std::string_view clear);
  Digest digest_{};
  bool known_ = false;
};

}  // namespace till::security
