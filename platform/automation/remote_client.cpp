/*
 * Client side of calls into other processes. connectTo opens one Unix-socket Connection per socket
 * path, to a peer of the same user, and reuses it while it is alive and unbroken; bind asks that
 * server for an object. Replies decode through the Connection's codec, which turns each nonzero
 * handle into a Proxy, reused per handle through a weak map, and writes Proxies of the same
 * connection back as their handles. Every Proxy request goes through exchange, which serialises
 * round trips under the call lock and flushes queued releases first. It turns transport failures
 * into error 462 and Fault replies into AutomationError. A Proxy's destruction queues a release
 * carrying how many times its handle was received.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <type_traits>
#include <mutex>

#include "platform/automation/internal/remote_internal.h"
#include "platform/automation/internal/wire.h"
#include "platform/automation/objects.h"
#include "platform/automation/remote.h"

namespace till {
namespace remote {

namespace {

using wire::MessageType;

// Every transport failure ends here, so callers see one error number with the reason appended to
// the description.
[[noreturn]] void serverGone(const std::string& why) {
  throw AutomationError(err::kServerUnavailable, kSource,
                        "The remote server machine does not exist or is unavailable (" + why + ")");
}

class Proxy;

// One connection to a server. Calls on it take turns; references let go of
// while a call runs are sent before the next call (or at once when no call runs).
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // The connection owns fd and closes it when destroyed; pid is the peer's, taken from its socket
  // credentials when connecting.
  Connection(int fd, pid_t pid) : fd_(fd), pid_(pid) {}
  ~Connection() { ::close(fd_); }

  pid_t pid() const { return pid_; }
  bool broken() const { return broken_; }

  // The reply is one Variant; the server writes handle 0 when its Binder had no object, and the
  // codec turns that into nullptr.
  ObjectRef bind(BindKind kind, const std::string& name) {
    wire::Writer out(MessageType::Bind);
    out.put(std::uint8_t(kind == BindKind::Class  ? wire::BindHow::Class
                         : kind == BindKind::File ? wire::BindHow::File
                                                  : wire::BindHow::Create));
    out.text(name);
    const wire::ObjectCodec objects = codec();
    return exchange(out, [&](wire::Reader& in) { return wire::readVariant(in, objects); }).object();
  }

  Variant invoke(std::uint64_t handle, const std::string& member, InvokeKind kind, std::span<Variant* const> args);
  std::shared_ptr<const TypeInfo> typeOf(std::uint64_t handle, const std::string& key);
  std::optional<MemberInfo> findMember(std::uint64_t handle, std::string_view name);
  void release(std::uint64_t handle, std::uint32_t count);

 private:
  friend class Proxy;

  wire::ObjectCodec codec();

  // Sends a request and reads its answer with `read`, under the call lock.
  template <typename Read>
  std::invoke_result_t<Read, wire::Reader&> exchange(wire::Writer& request, Read read) {
    // The lock covers the whole round trip, so two threads never interleave frames on one socket.
    // Once broken_ is set, every later call fails with 462 without touching the socket. Queued
    // releases go out before the request so the server sees them in order. A Fault body holds
    // source, description, then number, the order the server's writeFault uses.
    std::lock_guard lock(calling_);
    if (broken_) serverGone("the connection was lost earlier");
    sendReleases();
    std::string body;
    try {
      wire::sendFrame(fd_, request.frame());
      // readFrame returning false means the server closed the socket; it is raised as a WireError
      // so it takes the same path and marks the connection broken.
      if (!wire::readFrame(fd_, body)) throw wire::WireError("the server closed the connection");
    } catch (const wire::WireError& e) {
      broken_ = true;
      serverGone(e.what());
    }
    wire::Reader in(body);
    if (static_cast<MessageType>(in.get<std::uint8_t>()) == MessageType::Fault) {
      std::string source = in.text();
      std::string description = in.text();
      throw AutomationError(in.get<std::int32_t>(), std::move(source), std::move(description));
    }
    return read(in);
  }

  // The pending list is swapped out under releasing_, so other threads can keep queuing while
  // frames are sent. The server sends no answer to a Release, so none is read. The loop stops at
  // the first failed send and marks the connection broken, so the next exchange fails with 462.
  void sendReleases() {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> due;
    {
      std::lock_guard lock(releasing_);
      due.swap(pendingReleases_);
    }
    for (auto [handle, count] : due) {
      wire::Writer out(MessageType::Release);
      out.put(handle);
      out.put(count);
      try {
        wire::sendFrame(fd_, out.frame());
      } catch (const wire::WireError&) {
        broken_ = true;
        return;
      }
    }
  }

  int fd_;
  pid_t pid_;
  bool broken_ = false;
  // Recursive: a reference let go of while an answer is read is sent from inside the call.
  std::recursive_mutex calling_;
  std::mutex releasing_;
  // Pairs of handle and the number of times that handle was received.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pendingReleases_;
  std::mutex proxiesMutex_;
  // Weak, so a Proxy's own lifetime decides when its handle is released; a handle received again
  // while its Proxy lives maps to that same Proxy.
  std::map<std::uint64_t, std::weak_ptr<Proxy>> proxies_;
  std::map<std::string, std::shared_ptr<const TypeInfo>> types_;  // by "name|iid"
};

// Another process's object.
class Proxy : public Dispatch {
 public:
  // typeKey is "name|iid" as read by the codec, the key into the connection's type cache.
  Proxy(std::shared_ptr<Connection> connection, std::uint64_t handle, std::string typeKey)
      : connection_(std::move(connection)), handle_(handle), typeKey_(std::move(typeKey)) {}
  // Releases as many references as this Proxy received. Example: a handle received three times
  // sends release(handle, 3), and the server's count of 3 is not above 3, so the server lets the
  // object go.
  ~Proxy() override { connection_->release(handle_, received_); }

  const TypeInfo& typeInfo() const override {
    // The first caller fetches the type with one TypeOf round trip; concurrent callers wait for
    // it, and type_ never changes afterwards.
    std::call_once(typeFetched_, [&] { type_ = connection_->typeOf(handle_, typeKey_); });
    return *type_;
  }
  // Members the type describes are answered locally. Any other name costs a FindMember round trip
  // each time. The answer is stored in dynamic_ so the returned pointer stays valid while the
  // Proxy lives, since std::map keeps node addresses stable.
  const MemberInfo* findMember(std::string_view name) const override {
    if (const MemberInfo* member = typeInfo().find(name)) return member;
    // Members that come and go with the object (a sheet's controls) are asked for each time.
    std::lock_guard lock(dynamicMutex_);
    auto found = connection_->findMember(handle_, name);
    if (!found) return nullptr;
    auto& slot = dynamic_[std::string(name)];
    slot = std::move(*found);
    return &slot;
  }

  const std::shared_ptr<Connection>& connection() const { return connection_; }
  std::uint64_t handle() const { return handle_; }
  void receivedAgain() { ++received_; }

 protected:
  Variant invokeMember(const MemberInfo& member, InvokeKind kind, std::span<Variant* const> args) override {
    return connection_->invoke(handle_, member.name, kind, args);
  }

 private:
  std::shared_ptr<Connection> connection_;
  std::uint64_t handle_;
  std::string typeKey_;
  // Starts at 1 for the reception that created the Proxy.
  std::atomic<std::uint32_t> received_{1};
  mutable std::once_flag typeFetched_;
  mutable std::shared_ptr<const TypeInfo> type_;
  mutable std::mutex dynamicMutex_;
  mutable std::map<std::string, MemberInfo> dynamic_;
};

// Writing: nothing is handle 0, and only a Proxy of this very connection may be sent, as its
// handle; anything else raises type mismatch. Reading: handle 0 is nothing. Any other handle is
// followed by the type name and iid.
wire::ObjectCodec Connection::codec() {
  return {[this](wire::Writer& out, const ObjectRef& object) {
            if (!object) {
              out.put(std::uint64_t(0));
              return;
            }
            auto proxy = std::dynamic_pointer_cast<Proxy>(object);
            if (!proxy || proxy->connection().get() != this)
              throw AutomationError(err::kTypeMismatch, kSource,
                                    "an object of this process cannot be passed to another process");
            out.put(proxy->handle());
          },
          [this](wire::Reader& in) -> ObjectRef {
            const auto handle = in.get<std::uint64_t>();
            if (handle == 0) return nullptr;
            // Both texts are read even when the Proxy already exists, because the server always
            // writes them after a nonzero handle; skipping them would misalign the reader.
            std::string key = in.text();
            key += '|';
            key += in.text();
            std::lock_guard lock(proxiesMutex_);
            // operator[] creates an empty weak slot for a handle not seen yet; it is filled below.
            auto& slot = proxies_[handle];
            if (auto known = slot.lock()) {
              known->receivedAgain();
              return known;
            }
            // shared_from_this needs the Connection to be owned by a shared_ptr, which connectTo
            // does; each Proxy keeps its Connection alive.
            auto proxy = std::make_shared<Proxy>(shared_from_this(), handle, std::move(key));
            slot = proxy;
            return proxy;
          }};
}

// The request is handle, member name, kind, count, then every argument. The reply is the result,
// then a count, then each argument as it stands after the call. Only the first args.size() of
// those are applied.
Variant Connection::invoke(std::uint64_t handle, const std::string& member, InvokeKind kind,
                           std::span<Variant* const> args) {
  const wire::ObjectCodec objects = codec();
  wire::Writer out(MessageType::Invoke);
  out.put(handle);
  out.text(member);
  out.put(std::uint8_t(kind));
  out.put(std::uint32_t(args.size()));
  for (Variant* a : args) wire::writeVariant(out, *a, objects);
  return exchange(out, [&](wire::Reader& in) {
    Variant result = wire::readVariant(in, objects);
    const auto count = in.get<std::uint32_t>();
    for (std::uint32_t i = 0; i < count && i < args.size(); ++i) {
      Variant after = wire::readVariant(in, objects);
      // Only changed arguments are written back: a caller's array stays unshared otherwise.
      if (!after.sameAs(*args[i])) *args[i] = std::move(after);
    }
    return result;
  });
}

// The cache is checked under proxiesMutex_, but the lock is not held across the exchange. Two
// threads may each fetch the same type; each returns its own copy, and the last one stored stays
// in the cache.
std::shared_ptr<const TypeInfo> Connection::typeOf(std::uint64_t handle, const std::string& key) {
  {
    std::lock_guard lock(proxiesMutex_);
    if (auto it = types_.find(key); it != types_.end()) return it->second;
  }
  wire::Writer out(MessageType::TypeOf);
  out.put(handle);
  auto type = exchange(out, [](wire::Reader& in) { return std::make_shared<const TypeInfo>(wire::readType(in)); });
  std::lock_guard lock(proxiesMutex_);
  types_[key] = type;
  return type;
}

// The reply starts with a flag byte: 0 for no such member, otherwise a member description follows.
std::optional<MemberInfo> Connection::findMember(std::uint64_t handle, std::string_view name) {
  wire::Writer out(MessageType::FindMember);
  out.put(handle);
  out.text(name);
  return exchange(out, [](wire::Reader& in) -> std::optional<MemberInfo> {
    if (in.get<std::uint8_t>() == 0) return std::nullopt;
    return wire::readMember(in);
  });
}

// The map entry is erased only if it has expired. If the handle was received again and a new Proxy
// took the slot, that Proxy stays.
void Connection::release(std::uint64_t handle, std::uint32_t count) {
  {
    std::lock_guard lock(proxiesMutex_);
    if (auto it = proxies_.find(handle); it != proxies_.end() && it->second.expired()) proxies_.erase(it);
  }
  {
    std::lock_guard lock(releasing_);
    pendingReleases_.emplace_back(handle, count);
  }
  // Sent now unless a call is under way (it sends them before the next one).
  std::unique_lock lock(calling_, std::try_to_lock);
  if (lock.owns_lock() && !broken_) sendReleases();
}

// Guards the map below, which holds one weak entry per socket path.
std::mutex connectionsMutex;
std::map<std::string, std::weak_ptr<Connection>>& connections() {
  static std::map<std::string, std::weak_ptr<Connection>> all;
  return all;
}

// A live, unbroken connection is reused; a broken or expired one is replaced by a fresh socket.
// The peer check also yields the server's pid. Any failure to connect raises 462.
std::shared_ptr<Connection> connectTo(const std::string& socketPath) {
  std::lock_guard lock(connectionsMutex);
  auto& slot = connections()[socketPath];
  if (auto open = slot.lock(); open && !open->broken()) return open;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) serverGone("no socket");
  sockaddr_un address = socketAddress(socketPath);
  pid_t pid = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !peerIsThisUser(fd, &pid)) {
    ::close(fd);
    serverGone("cannot connect to " + socketPath);
  }
  auto connection = std::make_shared<Connection>(fd, pid);
  slot = connection;
  return connection;
}

}  // namespace

// The returned shared_ptr is a temporary; when the bind yields nothing and no Proxy holds the
// connection, the socket closes here.
ObjectRef bindAt(const std::string& socketPath, BindKind kind, const std::string& name) {
  return connectTo(socketPath)->bind(kind, name);
}

namespace {
// runningServers lists the newest first, so the newest server that has the object wins. An
// AutomationError from any server, remote faults included, moves on to the next.
ObjectRef findRunning(BindKind kind, const std::string& name) {
  for (const RunningServer& server : runningServers()) {
    try {
      if (ObjectRef object = bindAt(server.socketPath, kind, name)) return object;
    } catch (const AutomationError&) {
      // A server that is going away or cannot answer has no such object.
    }
  }
  return nullptr;
}
}  // namespace

ObjectRef findRunningClass(std::string_view className) { return findRunning(BindKind::Class, std::string(className)); }
ObjectRef findRunningFile(const std::string& normalisedPath) { return findRunning(BindKind::File, normalisedPath); }

}  // namespace remote

// Anything that is not a Proxy, nullptr included, gives 0.
pid_t serverProcessOf(const ObjectRef& object) {
  auto proxy = std::dynamic_pointer_cast<remote::Proxy>(object);
  return proxy ? proxy->connection()->pid() : 0;
}

// Unlike findRunning, every server's object is collected, newest first; servers that fail are
// skipped.
std::vector<ObjectRef> runningObjectsOfClass(const std::string& className) {
  std::vector<ObjectRef> found;
  for (const remote::RunningServer& server : remote::runningServers()) {
    try {
      if (ObjectRef object = remote::bindAt(server.socketPath, BindKind::Class, className)) found.push_back(object);
    } catch (const AutomationError&) {
    }
  }
  return found;
}

}  // namespace till
