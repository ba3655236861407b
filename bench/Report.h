#pragma once
// The benchmark's results: the table, the targets they are held against, the
// machine they came from, and the section of docs/performance.md they fill.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Vantrim::bench {

struct Row {
    std::string job;
    int size = 0;                   // 0: start-up, which has no size
    std::string sizeText;
    double ours = 0;                // seconds (the median)
    std::optional<double> baseline; // seconds (the median); none for start-up
    std::optional<double> ratio;    // median of the repetitions' ratios
    long peakKiB = 0;               // highest over the repetitions
};

struct Run {
    std::vector<Row> rows;
    int repetitions = 0;
    int millionRepetitions = 0;     // of the 1,000,000-file rows; 0 when none ran
    std::string command;            // how the run was started
    std::filesystem::path workDir;  // where the inputs were built
};

// The results as a Markdown table.
std::string tableText(const Run& run);

// One line per target, each "met" or "MISSED" with the figures behind it;
// empty when the run has not measured the sizes a target is set at.
std::vector<std::string> targetLines(const Run& run);

// The machine: CPU model, cores, memory, the file system of `workDir`,
// kernel, Qt, compiler and build type.
std::vector<std::string> machineLines(const std::filesystem::path& workDir);

// Puts the run's results into `doc` between its result markers (appended
// with the markers when the file has none), and each target it missed into
// the list of its "Targets still open" section (made when missing), keeping
// the rest of the file.
void writeResults(const std::filesystem::path& doc, const Run& run);

} // namespace Vantrim::bench
