// A console reporter that also keeps the median of each benchmark's
// repetitions (in microseconds, wall and CPU), for a program's summary.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace till::bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  struct Median {
    double real = 0, cpu = 0;  // us per iteration
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        const double toMicroseconds = benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
                                      benchmark::GetTimeUnitMultiplier(run.time_unit);
        medians_[run.run_name.function_name] = {run.GetAdjustedRealTime() * toMicroseconds,
                                                run.GetAdjustedCPUTime() * toMicroseconds};
      }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median of `name`, zero when it did not run.
  Median median(const std::string& name) const {
    auto it = medians_.find(name);
    return it == medians_.end() ? Median{} : it->second;
  }

 private:
  std::map<std::string, Median> medians_;
};

}  // namespace till::bench
