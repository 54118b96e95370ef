#include "platform/automation/work_queue.h"

namespace till {

void WorkQueue::post(Work work) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(work));
  }
  ready_.notify_one();
}

void WorkQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  ready_.notify_all();
}

void WorkQueue::runGuarded(const Work& work) {
  try {
    work();
  } catch (...) {
    if (onError_) onError_(std::current_exception());
  }
}

void WorkQueue::run() {
  runner_ = std::this_thread::get_id();
  for (;;) {
    Work work;
    std::deque<Work> dropped;  // released outside the lock: their captures may post
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopped_ || !items_.empty(); });
      if (stopped_) {
        dropped.swap(items_);
        stopped_ = false;
        break;
      }
      work = std::move(items_.front());
      items_.pop_front();
    }
    runGuarded(work);
    if (afterEach_) runGuarded(afterEach_);
  }
  runner_ = {};
}

}  // namespace till
