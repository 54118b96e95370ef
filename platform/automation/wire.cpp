/*
 * Turns Variants, member descriptions and type descriptions into bytes and back, and moves
 * messages over a socket. Each value is written as a one-byte VarType tag and then its payload; an
 * array writes its shape and then each cell the same way, and objects go through the caller's
 * ObjectCodec. Each read function takes fields in exactly the order its write function puts them,
 * so the two must change together. readFrame reads a 4-byte length and then that many bytes, and
 * returns false only at a clean end of stream.
 */
#include "platform/automation/internal/wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace till::wire {

namespace {

// Arrays inside arrays are read recursively; a peer cannot make us recurse deeper.
constexpr int kMaxArrayDepth = 16;
// A larger message is taken for a broken stream rather than allocated.
constexpr std::uint32_t kMaxFrameBytes = 512u << 20;

// Writes the header readArray expects (dimension count, both lower bounds, rows, cols), then every
// cell in stored row-major order.
void writeArray(Writer& out, const VariantArray& array, const ObjectCodec& objects) {
  out.put(std::uint8_t(array.dimensions()));
  out.put(array.lowerBound(1));
  out.put(array.lowerBound(2));
  out.put(array.rows());
  out.put(array.cols());
  for (const Variant& cell : array.cells()) writeVariant(out, cell, objects);
}

Variant readVariantAt(Reader& in, const ObjectCodec& objects, int depth);

Variant readArray(Reader& in, const ObjectCodec& objects, int depth) {
  // Depth is 0 for a top-level array and grows by one per enclosing array, which bounds the
  // recursion through readVariantAt.
  if (depth > kMaxArrayDepth) throw WireError("arrays nested too deeply");
  const auto dims = in.get<std::uint8_t>();
  const auto lower1 = in.get<std::int32_t>();
  in.get<std::int32_t>();  // the second lower bound: a grid takes one for both
  const auto rows = in.get<std::int32_t>();
  const auto cols = in.get<std::int32_t>();
  // The product is taken in 64 bits so it cannot wrap: 70000 x 70000 gives 4.9e9 cells, above the
  // 536870912 limit, and is refused before anything is allocated.
  if (rows < 0 || cols < 0 || std::uint64_t(rows) * std::uint64_t(cols) > kMaxFrameBytes)
    throw WireError("an array of impossible size");
  // Any dimension count other than 2 reads as a list of `rows` elements, and the cols read above
  // is then unused.
  VariantArray array = dims == 2 ? VariantArray::grid(rows, cols, lower1) : VariantArray::list(rows, lower1);
  for (Variant& cell : array.cells()) cell = readVariantAt(in, objects, depth + 1);
  return Variant(std::move(array));
}

Variant readVariantAt(Reader& in, const ObjectCodec& objects, int depth) {
  // The raw tag byte is cast straight to VarType; a byte matching no case leaves the switch and
  // reaches the throw below.
  switch (static_cast<VarType>(in.get<std::uint8_t>())) {
    case VarType::Empty: return Variant();
    case VarType::Null: return Variant::null();
    case VarType::Integer: return Variant(in.get<std::int16_t>());
    case VarType::Long: return Variant(in.get<std::int32_t>());
    case VarType::Single: return Variant(in.get<float>());
    case VarType::Double: return Variant(in.get<double>());
    case VarType::Date: return Variant::date(in.get<double>());
    case VarType::String: return Variant(in.text());
    case VarType::Boolean: return Variant(in.get<std::uint8_t>() != 0);
    case VarType::Error: return Variant::error(in.get<std::int32_t>());
    case VarType::Object: return Variant(objects.read(in));
    case VarType::Array: return readArray(in, objects, depth);
  }
  throw WireError("an unknown kind of value");
}

}  // namespace

// Empty and Null are the tag alone; every other type calls the getter for its own type, so the
// payload is the stored value.
void writeVariant(Writer& out, const Variant& value, const ObjectCodec& objects) {
  out.put(std::uint8_t(value.type()));
  switch (value.type()) {
    case VarType::Empty:
    case VarType::Null: return;
    case VarType::Integer: return out.put(value.toInteger());
    case VarType::Long: return out.put(value.toLong());
    case VarType::Single: return out.put(value.toSingle());
    case VarType::Double: return out.put(value.toDouble());
    case VarType::Date: return out.put(value.toDate().days);
    case VarType::String: return out.text(value.string());
    // Written as 0 or 1; the reader takes any nonzero byte as true.
    case VarType::Boolean: return out.put(std::uint8_t(value.toBool() ? 1 : 0));
    case VarType::Error: return out.put(value.errorValue().code);
    case VarType::Object: return objects.write(out, value.object());
    case VarType::Array: return writeArray(out, value.array(), objects);
  }
}

Variant readVariant(Reader& in, const ObjectCodec& objects) { return readVariantAt(in, objects, 0); }

void writeMember(Writer& out, const MemberInfo& m) {
  out.text(m.name);
  out.put(m.dispid);
  out.put(std::uint32_t(m.kinds));
  out.put(std::uint8_t(m.result));
  out.put(std::uint8_t(m.variadic));
  out.put(std::uint32_t(m.params.size()));
  for (const ParamInfo& p : m.params) {
    out.text(p.name);
    out.put(std::uint8_t(p.type));
    // Bit 0 is optional and bit 1 is byRef, matching what readMember tests.
    out.put(std::uint8_t((p.optional ? 1 : 0) | (p.byRef ? 2 : 0)));
  }
}

MemberInfo readMember(Reader& in) {
  MemberInfo m;
  m.name = in.text();
  m.dispid = in.get<std::int32_t>();
  m.kinds = in.get<std::uint32_t>();
  m.result = static_cast<ParamType>(in.get<std::uint8_t>());
  m.variadic = in.get<std::uint8_t>() != 0;
  const auto count = in.get<std::uint32_t>();
  for (std::uint32_t i = 0; i < count; ++i) {
    ParamInfo p;
    p.name = in.text();
    p.type = static_cast<ParamType>(in.get<std::uint8_t>());
    const auto flags = in.get<std::uint8_t>();
    p.optional = flags & 1;
    p.byRef = flags & 2;
    m.params.push_back(std::move(p));
  }
  return m;
}

void writeType(Writer& out, const TypeInfo& type) {
  out.text(type.name);
  out.text(type.iid);
  out.put(std::uint32_t(type.members.size()));
  for (const MemberInfo& m : type.members) writeMember(out, m);
}

TypeInfo readType(Reader& in) {
  TypeInfo type;
  type.name = in.text();
  type.iid = in.text();
  const auto count = in.get<std::uint32_t>();
  for (std::uint32_t i = 0; i < count; ++i) type.members.push_back(readMember(in));
  return type;
}

// Loops because send may take only part of the buffer; EINTR retries, and MSG_NOSIGNAL makes a
// closed peer an error return rather than SIGPIPE.
void sendFrame(int fd, const std::string& frame) {
  std::size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw WireError("the other process has gone");
    sent += std::size_t(n);
  }
}

namespace {
// False at a clean end of the stream before the first byte.
bool readExactly(int fd, char* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::recv(fd, into + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // No bytes at all means the peer closed between messages; an end after some bytes means a
    // cut-off read and throws below.
    if (n == 0 && got == 0) return false;
    if (n <= 0) throw WireError("the other process has gone");
    got += std::size_t(n);
  }
  return true;
}
}  // namespace

bool readFrame(int fd, std::string& body) {
  std::uint32_t length = 0;
  if (!readExactly(fd, reinterpret_cast<char*>(&length), sizeof length)) return false;
  // The length is the raw 4 bytes in host order; zero is refused too, as is anything over 512 <<
  // 20 bytes.
  if (length == 0 || length > kMaxFrameBytes) throw WireError("a message of impossible length");
  body.resize(length);
  // Once the length has arrived, an end of stream leaves the message cut short, so it throws
  // instead of returning false.
  if (!readExactly(fd, body.data(), length)) throw WireError("the other process has gone");
  return true;
}

}  // namespace till::wire
