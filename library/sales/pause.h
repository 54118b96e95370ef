// The pause that keeps a notice on screen for a while (the "no such product"
// notice of code entry stays two seconds).
//
// Contract
//   notePause().wait(seconds) returns after `seconds` have passed. The pause
//   in force is a real sleep on the steady clock (so that it ends after the
//   time asked at any time of day, midnight included) unless a test installs
//   another with setNotePause(); setNotePause(nullptr) restores the real one.
//   The spreadsheet's Clock gives the time of day only, so the wait cannot go
//   through it.
#pragma once

namespace till::tillkit::sales {

class Pause {
 public:
  virtual ~Pause() = default;
  virtual void wait(double seconds) = 0;
};

Pause& notePause();
void setNotePause(Pause* pause);

}  // namespace till::tillkit::sales
