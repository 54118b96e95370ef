/*
 * Serves objects to clients over the per-process socket. Impl listens, accepts only peers of the
 * same user, and watches each client socket on the WorkQueue, so each message is read and served
 * on the queue's thread. Each Client keeps a handle table: objects written through its codec get
 * one handle per object pointer plus a count of how often they were handed out. Release messages
 * subtract from that count, a closed connection drops every entry, and held sums the entries over
 * all clients so onIdle can fire when it returns to zero. Every message but Release gets exactly
 * one reply frame, Reply or Fault.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <unordered_map>

#include "platform/automation/internal/remote_internal.h"
#include "platform/automation/internal/wire.h"
#include "platform/automation/remote.h"

namespace till {

namespace {

using wire::MessageType;

constexpr int kListenBacklog = 16;
constexpr int kMessagePatienceSeconds = 5;
constexpr int kAutomationError = 440;  // a failure that is not an automation error of its own

// One connected client and the objects it holds.
struct Client {
  // One object a client may name by handle, kept alive by this entry.
  struct Held {
    ObjectRef object;
    std::uint32_t handedOut = 0;  // references the client has been given and not released
  };

  int fd = -1;
  std::map<std::uint64_t, Held> objects;
  // Reverse map from object pointer to handle, so handing out an object again reuses its handle
  // instead of making a new entry.
  std::unordered_map<const Dispatch*, std::uint64_t> handles;
  // Starts at 1 because handle 0 means nothing on the wire.
  std::uint64_t nextHandle = 1;

  // Example: the first handOut(X) gives handle 1 with handedOut 1; a second handOut(X) still gives
  // 1, with handedOut 2.
  std::uint64_t handOut(const ObjectRef& object) {
    auto [it, fresh] = handles.try_emplace(object.get(), nextHandle);
    if (fresh) objects[nextHandle++] = Held{object, 0};
    ++objects[it->second].handedOut;
    return it->second;
  }
  // A handle this client does not hold raises kObjectNotSet, so a client can only name objects it
  // was given.
  ObjectRef lookUp(std::uint64_t handle) const {
    if (handle == 0) return nullptr;
    auto it = objects.find(handle);
    if (it == objects.end())
      throw AutomationError(err::kObjectNotSet, remote::kSource, "the object has been released by its client");
    return it->second.object;
  }
  // Returns whether the object was let go.
  bool release(std::uint64_t handle, std::uint32_t count) {
    // A count at or above handedOut lets the object go. Example: with handedOut 2, release 1
    // leaves 1, and release 2 erases the entry. An unknown handle changes nothing.
    auto it = objects.find(handle);
    if (it == objects.end()) return false;
    if (it->second.handedOut > count) {
      it->second.handedOut -= count;
      return false;
    }
    handles.erase(it->second.object.get());
    objects.erase(it);
    return true;
  }
  // Send failures are ignored; the read side then sees the stream end and drops the client.
  void send(const std::string& frame) {
    try {
      wire::sendFrame(fd, frame);
    } catch (const wire::WireError&) {
      // The client has gone; the end of its stream cleans up.
    }
  }
};

// Field order must match what the client's exchange reads: source, description, then number.
void writeFault(wire::Writer& out, int number, const std::string& source, const std::string& description) {
  out.text(source);
  out.text(description);
  out.put(std::int32_t(number));
}

}  // namespace

// State shared by every client. It is touched only on the queue's thread, so it has no locks.
struct RemoteServer::Impl {
  WorkQueue& queue;
  Binder binder;
  std::string path;
  int listenFd = -1;
  std::map<int, std::shared_ptr<Client>> clients;  // by socket
  std::function<void()> onIdle;
  std::function<void()> afterCall;
  // Counts (client, object) entries, so one object held by two clients counts twice.
  std::size_t held = 0;

  Impl(WorkQueue& q, Binder b) : queue(q), binder(std::move(b)) {}

  // A socket file left by an earlier process with the same pid is unlinked first, so bind does not
  // fail on it. Any failure closes the socket and raises error 70.
  void listen() {
    path = remote::socketPathOf(::getpid());
    sockaddr_un address = remote::socketAddress(path);
    ::unlink(path.c_str());
    listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd, kListenBacklog) != 0) {
      if (listenFd >= 0) ::close(listenFd);
      throw AutomationError(err::kPermissionDenied, remote::kSource, "cannot serve objects on " + path);
    }
    queue.watch(listenFd, [this] { acceptClient(); });
  }

  // A failed accept is ignored until the next readiness. A peer of another user is closed without
  // a word.
  void acceptClient() {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!remote::peerIsThisUser(fd)) {
      ::close(fd);
      return;
    }
    // A client that stops in the middle of a message cannot hold up the workbook thread for long.
    timeval patience{kMessagePatienceSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    auto client = std::make_shared<Client>();
    client->fd = fd;
    clients[fd] = client;
    // The lambda holds a shared_ptr, so the Client outlives the erase in dropClient while its
    // callback still runs.
    queue.watch(fd, [this, client] { readMessage(client); });
  }

  // A read error and an orderly end of stream both drop the client.
  void readMessage(const std::shared_ptr<Client>& client) {
    std::string body;
    bool more = false;
    try {
      more = wire::readFrame(client->fd, body);
    } catch (const wire::WireError&) {
    }
    if (!more) return dropClient(client);
    serve(*client, body);
  }

  // A client has gone; everything it held goes with it.
  void dropClient(const std::shared_ptr<Client>& client) {
    // held falls by the number of entries the client had, one per distinct object, matching what
    // codecFor added. fd is set to -1 so serve ignores anything still arriving for this client.
    queue.unwatch(client->fd);
    clients.erase(client->fd);
    ::close(client->fd);
    client->fd = -1;
    const std::size_t released = client->objects.size();
    client->objects.clear();
    client->handles.clear();
    letGo(released);
  }

  // held rises by the new entries codecFor creates and falls by the entries removed, so it reaches
  // 0 exactly when no client holds anything.
  void letGo(std::size_t count) {
    if (count == 0) return;
    held -= count;
    if (held == 0 && onIdle) onIdle();
  }

  // held grows only when handOut created a new entry; the size difference is then 1, otherwise 0.
  // The type name and iid follow each nonzero handle, which the client uses as its type cache key.
  // Reading looks handles up in this client's own table only.
  wire::ObjectCodec codecFor(Client& client) {
    return {[this, &client](wire::Writer& out, const ObjectRef& object) {
              if (!object) {
                out.put(std::uint64_t(0));
                return;
              }
              const std::size_t before = client.objects.size();
              out.put(client.handOut(object));
              held += client.objects.size() - before;
              const TypeInfo& type = object->typeInfo();
              out.text(type.name);
              out.text(type.iid);
            },
            [&client](wire::Reader& in) { return client.lookUp(in.get<std::uint64_t>()); }};
  }

  // Queue thread: one message of a client.
  void serve(Client& client, const std::string& message) {
    // A client already dropped.
    if (client.fd < 0) return;
    wire::Reader in(message);
    const auto type = static_cast<MessageType>(in.get<std::uint8_t>());
    if (type == MessageType::Release) {
      const auto handle = in.get<std::uint64_t>();
      const auto count = in.get<std::uint32_t>();
      auto it = client.objects.find(handle);
      if (it == client.objects.end()) return;
      ObjectRef keep = it->second.object;  // destroyed after the table is consistent
      if (client.release(handle, count)) letGo(1);
      return;
    }
    // An AutomationError keeps its number, source and description; any other std::exception
    // becomes a Fault numbered kAutomationError carrying what(). A partly written reply is
    // replaced, not sent.
    wire::Writer reply(MessageType::Reply);
    try {
      answer(client, type, in, reply);
    } catch (const AutomationError& e) {
      reply = wire::Writer(MessageType::Fault);
      writeFault(reply, e.number(), e.source(), e.description());
    } catch (const std::exception& e) {
      reply = wire::Writer(MessageType::Fault);
      writeFault(reply, kAutomationError, remote::kSource, e.what());
    }
    client.send(reply.frame());
  }

  void answer(Client& client, MessageType type, wire::Reader& in, wire::Writer& reply) {
    const wire::ObjectCodec codec = codecFor(client);
    switch (type) {
      case MessageType::Bind: {
        const auto how = static_cast<wire::BindHow>(in.get<std::uint8_t>());
        const std::string name = in.text();
        const BindKind kind = how == wire::BindHow::Class  ? BindKind::Class
                              : how == wire::BindHow::File ? BindKind::File
                                                           : BindKind::Create;
        // A Binder's nullptr becomes handle 0, which the client reads as nothing.
        wire::writeVariant(reply, Variant(binder(kind, name)), codec);
        return;
      }
      case MessageType::Invoke: return invoke(client, in, reply, codec);
      case MessageType::TypeOf:
        wire::writeType(reply, client.lookUp(in.get<std::uint64_t>())->typeInfo());
        return;
      case MessageType::FindMember: {
        ObjectRef object = client.lookUp(in.get<std::uint64_t>());
        const MemberInfo* member = object->findMember(in.text());
        reply.put(std::uint8_t(member ? 1 : 0));
        if (member) wire::writeMember(reply, *member);
        return;
      }
      // Any other message type, Release included, since serve handles that before this.
      default: throw wire::WireError("an unexpected message");
    }
  }

  // Object arguments decode through the codec, so they must be handles this client holds.
  // afterCall runs after the call and before the reply is written. The reply carries the result,
  // the count, and every argument after the call, in order, so changes made by reference travel
  // back.
  void invoke(Client& client, wire::Reader& in, wire::Writer& reply, const wire::ObjectCodec& codec) {
    ObjectRef object = client.lookUp(in.get<std::uint64_t>());
    if (!object) raiseError(err::kObjectNotSet, remote::kSource);
    const std::string member = in.text();
    const auto kind = static_cast<InvokeKind>(in.get<std::uint8_t>());
    const auto count = in.get<std::uint32_t>();
    std::vector<Variant> args;
    args.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) args.push_back(wire::readVariant(in, codec));
    std::vector<Variant*> refs;
    refs.reserve(count);
    for (auto& a : args) refs.push_back(&a);
    Variant result = object->invoke(member, kind, refs);
    if (afterCall) afterCall();
    wire::writeVariant(reply, result, codec);
    reply.put(count);
    for (const Variant& a : args) wire::writeVariant(reply, a, codec);
  }

  // Objects are cleared without letGo, so onIdle is not called from here and held is not adjusted.
  void stop() {
    queue.unwatch(listenFd);
    ::close(listenFd);
    ::unlink(path.c_str());
    std::map<int, std::shared_ptr<Client>> all;
    all.swap(clients);
    for (auto& [fd, client] : all) {
      queue.unwatch(fd);
      ::close(fd);
      client->objects.clear();
    }
  }
};

// If listen throws, the unique_ptr frees the Impl and no server is left.
RemoteServer::RemoteServer(WorkQueue& queue, Binder binder) : impl_(std::make_unique<Impl>(queue, std::move(binder))) {
  impl_->listen();
}

RemoteServer::~RemoteServer() { impl_->stop(); }

const std::string& RemoteServer::socketPath() const { return impl_->path; }
std::size_t RemoteServer::heldObjects() const { return impl_->held; }
void RemoteServer::setIdleHandler(std::function<void()> onIdle) { impl_->onIdle = std::move(onIdle); }
void RemoteServer::setAfterCall(std::function<void()> afterCall) { impl_->afterCall = std::move(afterCall); }

// The variable is unset, so processes this one starts do not inherit it and a second call does
// nothing. A number at or below 2, including the 0 that atoi gives for non-numeric text, is
// ignored, so standard streams are never written to or closed. The line written is "ready
// <pid>\n", and the pipe is then closed.
void announceReady() {
  const char* fdText = std::getenv(kReadyFdVariable);
  if (!fdText || !*fdText) return;
  const int fd = std::atoi(fdText);
  ::unsetenv(kReadyFdVariable);
  if (fd <= 2) return;
  const std::string line = "ready " + std::to_string(::getpid()) + "\n";
  [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace till
