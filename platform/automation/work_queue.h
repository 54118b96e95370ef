// WorkQueue: runs work items one at a time, in the order they arrive, on
// the thread that calls run(); it also waits on file descriptors, so that a
// server's sockets are read on that same thread without a hand-over.
//
// Contract
//   post(work) may be called from any thread, also from inside a work item;
//   the item runs after every item posted before it. watch(fd, onReadable)
//   calls onReadable on the queue's thread whenever fd has data (or its peer
//   has closed it) until unwatch(fd); both are called on the queue's thread
//   or before run(). run() runs items and readable callbacks until stop() is
//   called (from any thread) and then returns; items still queued are
//   dropped. A work item that throws ends nothing: the exception is
//   swallowed after `onError` (when set) has seen it. `afterEach` (when set)
//   runs after every item and every readable callback, before the next one.
//   runsHere() tells whether the calling thread is the one inside run().
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace till {

class WorkQueue {
 public:
  using Work = std::function<void()>;

  WorkQueue();
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void post(Work work);
  void watch(int fd, Work onReadable);
  void unwatch(int fd);
  void run();
  void stop();
  bool runsHere() const { return std::this_thread::get_id() == runner_; }
  void setErrorHandler(std::function<void(std::exception_ptr)> onError) { onError_ = std::move(onError); }
  void setAfterEach(Work afterEach) { afterEach_ = std::move(afterEach); }

 private:
  void runGuarded(const Work& work);
  void runItem(const Work& work);
  void wake();
  void waitForEvents();
  bool runPostedItems();  // false once stopped

  int wakeFd_ = -1;
  std::mutex mutex_;
  std::deque<Work> items_;
  bool stopped_ = false;
  std::thread::id runner_;
  std::map<int, std::shared_ptr<Work>> watched_;  // queue thread only
  std::function<void(std::exception_ptr)> onError_;
  Work afterEach_;
};

}  // namespace till
