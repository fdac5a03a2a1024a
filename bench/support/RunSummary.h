#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Prints the runs as the console does and keeps each repetition's counters, by the
// benchmark's name and arguments ("BM_ProcessBlock/block:64"), for a summary at the end.
class RunSummary : public benchmark::ConsoleReporter
{
public:
    // Coloured only on a terminal, as the library's own console output.
    RunSummary() : ConsoleReporter (isatty (fileno (stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
            {
                auto& kept = values[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)];
                for (const auto& [name, counter] : run.counters)
                    kept[name].push_back (counter.value);
                kept["cpu_s"].push_back (run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit));
                kept["real_s"].push_back (run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit));
            }
    }

    // Every repetition's value of the counter, sorted; empty when the benchmark did not run.
    std::vector<double> sorted (const std::string& benchmark, const std::string& counter) const
    {
        const auto found = values.find (benchmark);
        if (found == values.end() || found->second.count (counter) == 0)
            return {};
        auto list = found->second.at (counter);
        std::sort (list.begin(), list.end());
        return list;
    }

    // "min / median (n runs)" of the counter, each value scaled and printed with the format.
    std::string minAndMedian (const std::string& benchmark, const std::string& counter, const char* format, double scale = 1.0) const
    {
        const auto list = sorted (benchmark, counter);
        if (list.empty())
            return "not run";
        char text[128];
        const auto first = format + std::string (" / ") + format + " (%d runs)";
        std::snprintf (text, sizeof text, first.c_str(), scale * list.front(), scale * list[list.size() / 2], (int) list.size());
        return text;
    }

    // The median of the counter, 0 when the benchmark did not run.
    double median (const std::string& benchmark, const std::string& counter) const
    {
        const auto list = sorted (benchmark, counter);
        return list.empty() ? 0.0 : list[list.size() / 2];
    }

private:
    std::map<std::string, std::map<std::string, std::vector<double>>> values;
};
