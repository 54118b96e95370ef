// WorkQueue: runs work items one at a time, in the order they were posted,
// on the thread that calls run().
//
// Contract
//   post(work) may be called from any thread, also from inside a work item;
//   the item runs after every item posted before it. run() runs items until
//   stop() is called (from any thread) and then returns; items still queued
//   are dropped. A work item that throws ends nothing: the exception is
//   swallowed after `onError` (when set) has seen it. `afterEach` (when set)
//   runs after every item, before the next one. runsHere() tells whether
//   the calling thread is the one inside run().
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace till {

class WorkQueue {
 public:
  using Work = std::function<void()>;

  void post(Work work);
  void run();
  void stop();
  bool runsHere() const { return std::this_thread::get_id() == runner_; }
  void setErrorHandler(std::function<void(std::exception_ptr)> onError) { onError_ = std::move(onError); }
  void setAfterEach(Work afterEach) { afterEach_ = std::move(afterEach); }

 private:
  void runGuarded(const Work& work);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Work> items_;
  bool stopped_ = false;
  std::thread::id runner_;
  std::function<void(std::exception_ptr)> onError_;
  Work afterEach_;
};

}  // namespace till
