/*
 * Supplies the notice pause: notePause() returns the pause a test installed with setNotePause(),
 * or else a file-level steady-clock sleep.
 */
#include "library/sales/pause.h"

#include <chrono>
#include <thread>

namespace till::tillkit::sales {

namespace {

class SteadySleep : public Pause {
 public:
  void wait(double seconds) override { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
};

SteadySleep realPause;
Pause* installed = nullptr;

}  // namespace

Pause& notePause() { return installed ? *installed : realPause; }
void setNotePause(Pause* pause) { installed = pause; }

}  // namespace till::tillkit::sales
