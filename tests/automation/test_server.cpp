// A tiny in-process server for the tests: one class, "TillTest.Counter".
#include "platform/automation/dispatch_table.h"
#include "platform/automation/inproc_server.h"

namespace {

using namespace till;

class Counter : public DispatchObject<Counter> {
 public:
  static const DispatchTable<Counter>& dispatchTable() {
    static const auto table = DispatchTable<Counter>("_Counter", "{5A1C0DE0-0000-4000-8000-00000000C0DE}")
                                  .method("Bump", &Counter::bump, {"by"})
                                  .property("Count", &Counter::count)
                                  .defaultMember("Count");
    return table;
  }
  // Adds `by` and hands back the old count in `by`, to show a by-reference argument.
  void bump(std::int32_t& by) {
    std::int32_t old = count_;
    count_ += by;
    by = old;
  }
  std::int32_t count() const { return count_; }

 private:
  std::int32_t count_ = 0;
};

inproc::InprocModule& module() {
  static inproc::InprocModule m{
      "{5A1C0DE0-0000-4000-8000-0000000011B0} 1.0 1033",
      {{"TillTest.Counter", "{5A1C0DE0-0000-4000-8000-000000000001}", &Counter::dispatchTable().typeInfo(),
        [] { return std::make_shared<Counter>(); }}}};
  return m;
}

}  // namespace

TILL_INPROC_SERVER(module)
