// A console reporter that also keeps the median of each benchmark's
// repetitions (in microseconds, wall and CPU), for a program's summary.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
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

// Runs the benchmarks `registerAll` registers with their repetitions
// interleaved, so that a burst of load on the machine falls on the runs a
// figure compares alike, then hands the medians to `summarise`. The caller
// still calls benchmark::Shutdown() when it has cleaned up.
inline void runInterleaved(int argc, char** argv, const std::function<void()>& registerAll,
                           const std::function<void(const MedianReporter&)>& summarise) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  registerAll();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  summarise(reporter);
}

}  // namespace till::bench
