#pragma once

// The one-line figures of every bench: Google Benchmark's own table, then, once all benchmarks
// have run, the bench's printer with the median of each, so that it prints each figure next to
// its floor or budget and their ratio in its own words.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The median of the samples (the upper one of an even count); 0 for none.
inline double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

// figure / reference; 0 when the reference is not positive (a floor that did not run).
inline double ratio(double figure, double reference)
{
    return reference > 0.0 ? figure / reference : 0.0;
}

// The console reporter that also keeps the "median" aggregate of every benchmark (run with
// Repetitions) and hands them to the printer after the table. Main thread only, as Google
// Benchmark calls its reporter.
class MedianReport : public benchmark::ConsoleReporter {
public:
    using Printer = std::function<void(const MedianReport&)>;

    explicit MedianReport(Printer print) : m_print(std::move(print)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name != "median")
                continue;
            Median& m = m_medians[run.run_name.function_name];
            m.time = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters)
                m.counters[name] = counter.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        m_print(*this);
    }

    // Whether the benchmark of this function name ("BM_...") ran and reported its median.
    bool has(const std::string& function) const { return m_medians.count(function) != 0; }
    // Its median real time in the benchmark's unit; 0 when it did not run.
    double time(const std::string& function) const
    {
        const auto it = m_medians.find(function);
        return it == m_medians.end() ? 0.0 : it->second.time;
    }
    // The median of one of its counters; 0 when it did not run or has no such counter.
    double counter(const std::string& function, const std::string& name) const
    {
        const auto it = m_medians.find(function);
        if (it == m_medians.end())
            return 0.0;
        const auto c = it->second.counters.find(name);
        return c == it->second.counters.end() ? 0.0 : c->second;
    }

private:
    struct Median {
        double time = 0.0;
        std::map<std::string, double> counters;
    };

    Printer m_print;
    std::map<std::string, Median> m_medians;  // by function name
};

// Runs the benchmarks the command line selects (all by default) with a MedianReport around
// print; returns main's exit code. Create any application object the benchmarks need first.
inline int runWithMedianReport(int argc, char** argv, MedianReport::Printer print)
{
    benchmark::Initialize(&argc, argv);
    MedianReport reporter(std::move(print));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
