#pragma once
// The measured jobs. Each repetition builds its input with the fixture
// builder, drives the real window's handler on it and times the baseline on
// an identical input, in this process.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Vantrim::bench {

namespace fs = std::filesystem;

struct Job {
    std::string key;      // as given on the command line
    std::string title;    // as shown in the table
    std::string unit;     // what the size counts
    std::vector<int> sizes;
    // Measured only when asked for (--million): building them takes long.
    std::vector<int> largeSizes = {};
};

// The jobs measured against a baseline, in table order.
const std::vector<Job>& jobs();
const Job* findJob(const std::string& key);

struct Sample {
    double ours = 0;     // seconds of the handler and the repaint after it
    double baseline = 0; // seconds of the baseline
    long peakKiB = 0;    // peak resident memory while the handler ran
};

// One repetition of `job` at `size` in the empty folder `workDir`. The
// handler runs first on even repetitions, the baseline on odd ones. Throws
// when the job does not do its work in full.
Sample runRepetition(const Job& job, int size, int repetition, const fs::path& workDir);

// Opens the window over the installation in `prefix` as the program does and
// calls `shown` once it is shown and painted.
void showWindow(const fs::path& prefix, const std::function<void()>& shown);

} // namespace Vantrim::bench
