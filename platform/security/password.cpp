#include "platform/security/password.h"

#include <sodium.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace till::security {

namespace {

void initialise() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

// The key of the digests that stand in for passwords in memory: random per
// process, so a digest is worthless outside it. SipHash (a keyed
// pseudo-random function with a 128-bit result) is enough for that and costs
// a small part of a general hash: it runs on every store connection.
const unsigned char* processKey() {
  static unsigned char key[crypto_shorthash_siphashx24_KEYBYTES];
  static std::once_flag once;
  std::call_once(once, [] {
    initialise();
    randombytes_buf(key, sizeof key);
  });
  return key;
}

std::string cacheDigest(std::string_view key, std::string_view verifier, std::string_view clear) {
  // Each part with its length before it, so that no two triples run together alike.
  std::string message;
  message.reserve(key.size() + verifier.size() + clear.size() + 3 * sizeof(std::uint64_t));
  for (std::string_view part : {key, verifier, clear}) {
    std::uint64_t size = part.size();
    message.append(reinterpret_cast<const char*>(&size), sizeof size);
    message.append(part);
  }
  unsigned char out[crypto_shorthash_siphashx24_BYTES];
  crypto_shorthash_siphashx24(out, reinterpret_cast<const unsigned char*>(message.data()), message.size(), processKey());
  sodium_memzero(message.data(), message.size());
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

}  // namespace

std::string hashPassword(std::string_view clear) {
  initialise();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, clear.data(), clear.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return out;
}

bool verifyPassword(std::string_view hash, std::string_view clear) {
  initialise();
  if (!looksHashed(hash) || hash.size() >= crypto_pwhash_STRBYTES) return false;
  std::string terminated(hash);
  return crypto_pwhash_str_verify(terminated.c_str(), clear.data(), clear.size()) == 0;
}

bool looksHashed(std::string_view text) { return text.starts_with("$argon2id$v="); }

bool VerifiedCache::verify(std::string_view key, std::string_view verifier, std::string_view clear) {
  static std::mutex mutex;
  static std::unordered_set<std::string> verified;
  std::string digest = cacheDigest(key, verifier, clear);
  {
    std::lock_guard lock(mutex);
    if (verified.count(digest)) return true;
  }
  if (!verifyPassword(verifier, clear)) return false;
  std::lock_guard lock(mutex);
  verified.insert(digest);
  return true;
}

PasswordMemo::Digest PasswordMemo::digestOf(std::string_view clear) {
  static_assert(std::tuple_size_v<Digest> == crypto_shorthash_siphashx24_BYTES);
  Digest out;
  crypto_shorthash_siphashx24(out.data(), reinterpret_cast<const unsigned char*>(clear.data()), clear.size(),
                              processKey());
  return out;
}

bool PasswordMemo::matches(std::string_view clear) const {
  if (!known_) return false;
  const Digest digest = digestOf(clear);
  return sodium_memcmp(digest.data(), digest_.data(), digest.size()) == 0;
}

void PasswordMemo::remember(std::string_view clear) {
  digest_ = digestOf(clear);
  known_ = true;
}

}  // namespace till::security
