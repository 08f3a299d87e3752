// The main of every benchmark program. It runs the benchmarks as Google Benchmark's own main does
// and reports through the display reporter that --benchmark_format chooses, but its exit status
// tells whether anything was measured: 1 when a benchmark stopped with an error (SkipWithError:
// missing assets, a peer that did not connect, a packet that did not read back) or when no
// benchmark matched the filter, 0 otherwise. A smoke run in the test suite therefore fails when a
// benchmark could not measure, instead of printing "ERROR OCCURRED" and passing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Hands everything to the chosen reporter and remembers the runs that ended in an error.
class ErrorCountingReporter final : public benchmark::BenchmarkReporter {
 public:
  explicit ErrorCountingReporter(benchmark::BenchmarkReporter* display) : display_(display) {}

  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) failed_.push_back(run.benchmark_name() + ": " + run.error_message);
    }
    display_->ReportRuns(runs);
  }

  void Finalize() override { display_->Finalize(); }

  const std::vector<std::string>& Failed() const { return failed_; }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> display_;
  std::vector<std::string> failed_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ErrorCountingReporter reporter(benchmark::CreateDefaultDisplayReporter());
  const std::size_t matched = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (matched == 0) {
    std::fprintf(stderr, "no benchmark matched the filter: nothing was measured\n");
    return 1;
  }
  for (const std::string& failure : reporter.Failed()) {
    std::fprintf(stderr, "not measured: %s\n", failure.c_str());
  }
  return reporter.Failed().empty() ? 0 : 1;
}
