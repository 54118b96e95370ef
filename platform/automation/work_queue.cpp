/*
 * Runs posted work items and readable-descriptor callbacks one at a time on the thread inside
 * run(). It alternates between draining the mutex-guarded deque and blocking in poll on an eventfd
 * plus every watched descriptor. post() and stop() write to the eventfd so that a blocked poll
 * returns, and waitForEvents reads the counter back so the next poll blocks again. stopped_ is
 * read and reset under the deque's lock, so a stop drops what is queued and a later run() starts
 * fresh.
 */
#include "platform/automation/work_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

namespace till {

// Non-blocking, so a wake written while the counter is full, or a read with nothing pending,
// returns at once instead of stalling the queue thread.
WorkQueue::WorkQueue() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

WorkQueue::~WorkQueue() { ::close(wakeFd_); }

void WorkQueue::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
}

void WorkQueue::post(Work work) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(work));
  }
  wake();
}

void WorkQueue::watch(int fd, Work onReadable) { watched_[fd] = std::make_shared<Work>(std::move(onReadable)); }

void WorkQueue::unwatch(int fd) { watched_.erase(fd); }

void WorkQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake();
}

void WorkQueue::runGuarded(const Work& work) {
  try {
    work();
  } catch (...) {
    if (onError_) onError_(std::current_exception());
  }
}

void WorkQueue::runItem(const Work& work) {
  runGuarded(work);
  if (afterEach_) runGuarded(afterEach_);
}

// Waits until something is posted or a watched descriptor is readable, and
// runs the callbacks of the readable ones.
void WorkQueue::waitForEvents() {
  std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
  for (const auto& [fd, callback] : watched_) fds.push_back({fd, POLLIN, 0});
  if (::poll(fds.data(), fds.size(), -1) < 0) return;  // EINTR: look again
  if (fds[0].revents) {
    std::uint64_t count = 0;
    [[maybe_unused]] auto got = ::read(wakeFd_, &count, sizeof count);
  }
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (!fds[i].revents) continue;
    auto it = watched_.find(fds[i].fd);
    if (it == watched_.end()) continue;  // unwatched by an earlier callback
    // Copying the shared_ptr keeps the callback alive while it runs, even when it unwatches its
    // own descriptor and erases the map entry.
    std::shared_ptr<Work> callback = it->second;
    runItem(*callback);
  }
}

bool WorkQueue::runPostedItems() {
  for (;;) {
    Work work;
    std::deque<Work> dropped;  // released outside the lock: their captures may post
    {
      std::lock_guard lock(mutex_);
      if (stopped_) {
        dropped.swap(items_);
        stopped_ = false;
        return false;
      }
      if (items_.empty()) return true;
      work = std::move(items_.front());
      items_.pop_front();
    }
    runItem(work);
  }
}

void WorkQueue::run() {
  runner_ = std::this_thread::get_id();
  while (runPostedItems()) waitForEvents();
  runner_ = {};
}

}  // namespace till
