// The byte form of calls between processes (internal to the automation layer).
//
// Contract
//   A message is a 32-bit length followed by that many bytes; the first
//   byte names the message (MessageType). Numbers are in this machine's byte
//   order: both ends run on one machine. Texts are a 32-bit length and
//   their UTF-8 bytes.
//
//   Client to server                       Server to client
//     Bind(how, name)                        Reply(object) or Fault
//     Invoke(handle, member, kind, args)     Reply(result, final args) or Fault
//     TypeOf(handle) / FindMember(h, name)   Reply(type description) or Fault
//     Release(handle, count)                 (no answer)
//
//   An object travels as the server's handle for it (0 for Nothing) and its
//   type's name; the client names the server's own objects by handle only.
//   Readers throw WireError on a message that ends early or names an
//   unknown kind.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/automation/dispatch.h"

namespace till::wire {

enum class MessageType : std::uint8_t { Bind = 1, Invoke, TypeOf, FindMember, Release, Reply, Fault };
enum class BindHow : std::uint8_t { Class = 1, File, Create };

// A connection broke or sent something unreadable.
class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Writer {
 public:
  explicit Writer(MessageType type) { bytes_.resize(sizeof(std::uint32_t)); put(std::uint8_t(type)); }
  template <typename T>
    requires std::is_trivially_copyable_v<T>
  void put(T value) {
    const auto at = bytes_.size();
    bytes_.resize(at + sizeof(T));
    std::memcpy(bytes_.data() + at, &value, sizeof(T));
  }
  void text(std::string_view s) {
    put(std::uint32_t(s.size()));
    bytes_.append(s);
  }
  // The finished message, its length in front.
  const std::string& frame() {
    const auto length = std::uint32_t(bytes_.size() - sizeof(std::uint32_t));
    std::memcpy(bytes_.data(), &length, sizeof length);
    return bytes_;
  }

 private:
  std::string bytes_;
};

class Reader {
 public:
  explicit Reader(std::string_view body) : rest_(body) {}
  template <typename T>
    requires std::is_trivially_copyable_v<T>
  T get() {
    need(sizeof(T));
    T value;
    std::memcpy(&value, rest_.data(), sizeof(T));
    rest_.remove_prefix(sizeof(T));
    return value;
  }
  std::string text() {
    const auto n = get<std::uint32_t>();
    need(n);
    std::string s(rest_.substr(0, n));
    rest_.remove_prefix(n);
    return s;
  }

 private:
  void need(std::size_t n) const {
    if (rest_.size() < n) throw WireError("a message ended early");
  }
  std::string_view rest_;
};

// How each end turns objects into handles and back.
struct ObjectCodec {
  std::function<void(Writer&, const ObjectRef&)> write;
  std::function<ObjectRef(Reader&)> read;
};

void writeVariant(Writer& out, const Variant& value, const ObjectCodec& objects);
Variant readVariant(Reader& in, const ObjectCodec& objects);

void writeMember(Writer& out, const MemberInfo& member);
MemberInfo readMember(Reader& in);
void writeType(Writer& out, const TypeInfo& type);
TypeInfo readType(Reader& in);

// Whole messages over a stream socket. sendFrame never raises SIGPIPE.
// readFrame gives the body (type byte first); false at the end of the stream.
void sendFrame(int fd, const std::string& frame);
bool readFrame(int fd, std::string& body);

}  // namespace till::wire
