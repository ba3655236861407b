// The benchmark: every job of the window measured against the plain work of
// the file system on the same input, in the same run.
//
//   vantrim-bench [--smoke] [--million] [--repetitions N] [--million-repetitions N] [--only JOB,...] [--write FILE]
//
// Each job and size runs in a child process of its own (this program again,
// with --child), so its peak memory is its own; start-up runs one child per
// repetition (--startup) and is timed from the spawn to the painted window.

#include "FixtureBuilder.h"
#include "Jobs.h"
#include "Measure.h"
#include "Report.h"

#include <QApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn passes this on, so children inherit the QT_ and XDG variables that runParent sets.
extern char** environ;

namespace {

using namespace Vantrim::bench;
namespace fs = std::filesystem;

struct Options {
    bool smoke = false;
    bool million = false; // the 1,000,000-file rows too
    // A million-file row takes minutes a repetition (two trees of a million
    // files built, then deleted on the disk): fewer of them.
    int millionRepetitions = 3;
    int repetitions = 7;
    std::vector<std::string> only; // job keys, "startup" included; empty: all
    fs::path write;
};

// A comma goes before each digit with a multiple of three digits after it. For 1000000 (7 digits)
// that is before indices 1 and 4, giving "1,000,000".
std::string withSeparators(int value)
{
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

// Compared between the parent and the start-up child, so this relies on the steady clock being
// shared across processes, as CLOCK_MONOTONIC is on Linux.
long long steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Runs this program with `arguments` and returns what it printed. Throws
// when it fails.
std::string runChild(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{"/proc/self/exe"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into `all`, which must stay alive until posix_spawn has returned.
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("cannot create a pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdout goes to the pipe. stderr is inherited, so a child's progress and error messages
    // reach the terminal directly.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end. Otherwise read never returns 0, because a writer would
    // remain after the child exits.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("cannot start a child process");
    }
    std::string output;
    char buffer[4096];
    // The loop reads until end of file, retrying on EINTR. Any other read error stops it with
    // whatever output has arrived.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            output.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal or a non-zero exit throws, and the output is discarded. The message lists
    // the child's arguments.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const std::string& argument : arguments)
            command += " " + argument;
        throw std::runtime_error("child failed:" + command);
    }
    return output;
}

// An empty --only list means every job is wanted.
bool wanted(const Options& options, const std::string& key)
{
    if (options.only.empty())
        return true;
    for (const std::string& only : options.only) {
        if (only == key)
            return true;
    }
    return false;
}

// Each repetition's ratio is taken before the median, which can differ from the ratio of the
// medians. Ours 2, 1, 3 against baselines 1, 1, 4 gives ratios 2, 1, 0.75 and a median of 1, while
// the medians alone would give 2/1.
Row measureJob(const Job& job, int size, int repetitions, const fs::path& workDir)
{
    std::cerr << job.title << ", " << withSeparators(size) << " " << job.unit << " ..." << std::flush;
    const fs::path dir = workDir / (job.key + "-" + std::to_string(size));
    std::istringstream output(
        runChild({"--child", job.key, std::to_string(size), std::to_string(repetitions), dir.string()}));
    std::vector<double> ours, baselines, ratios;
    long peak = 0;
    std::string word;
    while (output >> word) {
        Sample sample;
        // Every token must begin a complete "sample" record. With no records at all, median
        // returns 0 for each field.
        if (word != "sample" || !(output >> sample.ours >> sample.baseline >> sample.peakKiB))
            throw std::runtime_error("unexpected output from the child of " + job.title);
        ours.push_back(sample.ours);
        baselines.push_back(sample.baseline);
        ratios.push_back(sample.ours / sample.baseline);
        peak = std::max(peak, sample.peakKiB);
    }
    Row row{job.title, size, withSeparators(size) + " " + job.unit, median(ours), median(baselines), median(ratios),
            peak};
    std::cerr << " " << *row.ratio << "x\n";
    return row;
}

Row measureStartup(const Options& options, const fs::path& workDir)
{
    std::cerr << "Start-up ..." << std::flush;
    // The demo installation is built once and reused for every start.
    Vantrim::fixtures::FixtureBuilder demo(workDir / "demo");
    demo.buildDemo();
    std::vector<double> times;
    long peak = 0;
    // The first start fills the system's caches (fonts, libraries); it is
    // not counted.
    for (int i = -1; i < options.repetitions; ++i) {
        // The start stamp is taken before the spawn and the end stamp comes from the child, so the
        // time covers process creation, Qt set-up and the first paint, but not the child's exit.
        const long long start = steadyNanoseconds();
        std::istringstream output(runChild({"--startup", demo.prefix().string()}));
        std::string word;
        long long shown = 0;
        long kib = 0;
        if (!(output >> word >> shown >> kib) || word != "shown")
            throw std::runtime_error("unexpected output from the start-up child");
        if (i >= 0) {
            times.push_back(static_cast<double>(shown - start) / 1e9);
            peak = std::max(peak, kib);
        }
    }
    // Size 0 with no baseline or ratio is how targetLines recognises this row for the 300 ms
    // check.
    Row row{"Start-up to a shown window", 0, "demo installation", median(times), std::nullopt, std::nullopt, peak};
    std::cerr << " " << row.ours * 1000 << " ms\n";
    return row;
}

int runParent(const Options& options, const std::string& command)
{
    // No display is needed, nor wanted: the window is drawn offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The 0 leaves a logging rule already set by the user in place.
    setenv("QT_LOGGING_RULES", "qt.qpa.*=false", 0);

    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a mutable string.
    std::string pattern = (fs::temp_directory_path() / "vantrim-bench.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a work folder in " + fs::temp_directory_path().string());
    const fs::path workDir = pattern;
    if (!getenv("XDG_RUNTIME_DIR")) {
        // Qt wants one (as root, for instance, there is none); a private one here.
        const fs::path runtime = workDir / "runtime";
        // Created inside the work folder, so it is removed with it. Owner-only permissions are
        // what Qt expects of a runtime folder.
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    Run run;
    run.repetitions = options.repetitions;
    // Capped by the main count: the default 7 leaves 3, and --repetitions 2 gives 2.
    run.millionRepetitions = options.million ? std::min(options.millionRepetitions, options.repetitions) : 0;
    run.command = command;
    run.workDir = workDir;
    // On any failure the work folder is removed before the error goes on to main.
    try {
        for (const Job& job : jobs()) {
            if (!wanted(options, job.key))
                continue;
            for (int size : job.sizes) {
                run.rows.push_back(measureJob(job, size, options.repetitions, workDir));
                // A smoke run measures only each job's first size.
                if (options.smoke)
                    break;
            }
            if (options.million && !options.smoke) {
                for (int size : job.largeSizes)
                    run.rows.push_back(measureJob(job, size, run.millionRepetitions, workDir));
            }
        }
        if (wanted(options, "startup"))
            run.rows.push_back(measureStartup(options, workDir));
    } catch (...) {
        fs::remove_all(workDir);
        throw;
    }
    // Removed before the report. Only the path is passed on after this.
    fs::remove_all(workDir);

    std::cout << "\n";
    for (const std::string& line : machineLines(workDir))
        std::cout << line << "\n";
    std::cout << "\n" << tableText(run) << "\n";
    for (const std::string& line : targetLines(run))
        std::cout << line << "\n";
    if (!options.write.empty()) {
        writeResults(options.write, run);
        std::cout << "\nWritten to " << options.write.string() << "\n";
    }
    return 0;
}

// --child JOB SIZE REPETITIONS DIR: prints "sample <ours> <baseline> <peak KiB>"
// per repetition.
int runChildJob(int argc, char** argv)
{
    // main has already checked that there are exactly five arguments, so argv[2] to argv[5] exist.
    const Job* job = findJob(argv[2]);
    if (!job)
        throw std::runtime_error(std::string("unknown job ") + argv[2]);
    const int size = std::stoi(argv[3]);
    const int repetitions = std::stoi(argv[4]);
    const fs::path dir = argv[5];
    // Created before any repetition, since the handler needs a running QApplication. argc and argv
    // are passed on to it unchanged.
    QApplication app(argc, argv);
    for (int i = 0; i < repetitions; ++i) {
        // Each repetition works in a subfolder of its own, deleted as soon as it ends so inputs do
        // not pile up on the disk.
        const fs::path repetitionDir = dir / std::to_string(i);
        const Sample sample = runRepetition(*job, size, i, repetitionDir);
        fs::remove_all(repetitionDir);
        // Nine decimals in text, read back by measureJob with operator>>. The flush sends the
        // sample through the pipe at once.
        std::printf("sample %.9f %.9f %ld\n", sample.ours, sample.baseline, sample.peakKiB);
        std::fflush(stdout);
    }
    fs::remove_all(dir);
    return 0;
}

// --startup PREFIX: prints "shown <steady clock ns> <peak KiB>".
int runStartup(int argc, char** argv)
{
    // The parent reads the first three tokens ("shown", the clock stamp in nanoseconds and peak
    // KiB) from this output.
    QApplication app(argc, argv);
    showWindow(argv[2], [] {
        std::printf("shown %lld %ld\n", steadyNanoseconds(), peakMemoryKiB());
        std::fflush(stdout);
    });
    return 0;
}

// Empty items are kept ("show,,logos" gives an empty key that main rejects), but a trailing comma
// adds none.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        items.push_back(item);
    return items;
}

// Exit code 2 marks a usage error, apart from the 1 that main returns on failure.
int usage()
{
    std::cerr << "usage: vantrim-bench [--smoke] [--million] [--repetitions N] [--million-repetitions N] [--only JOB,...] [--write FILE]\n"
                 "jobs: show cleanse logos history favourites prefixes pane chain update movies cli-show cli-cleanse "
                 "startup\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::string first = argc > 1 ? argv[1] : "";
        // Child modes are recognised only as the first argument with exact counts. Otherwise
        // "--child" falls through to option parsing, which rejects it.
        if (first == "--child" && argc == 6)
            return runChildJob(argc, argv);
        if (first == "--startup" && argc == 3)
            return runStartup(argc, argv);

        Options options;
        std::string command = fs::path(argv[0]).filename().string();
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            command += " " + argument;
            const bool hasValue = i + 1 < argc;
            if (argument == "--smoke") {
                options.smoke = true;
                // A later --repetitions overrides this: "--smoke --repetitions 5" runs five.
                options.repetitions = 1;
            } else if (argument == "--million") {
                options.million = true;
            } else if (argument == "--repetitions" && hasValue) {
                // atoi gives 0 for text that is not a number, which is then raised to 1.
                options.repetitions = std::max(1, std::atoi(argv[++i]));
                command += std::string(" ") + argv[i];
            } else if (argument == "--million-repetitions" && hasValue) {
                options.millionRepetitions = std::max(1, std::atoi(argv[++i]));
                command += std::string(" ") + argv[i];
            } else if (argument == "--only" && hasValue) {
                options.only = splitList(argv[++i]);
                command += std::string(" ") + argv[i];
            } else if (argument == "--write" && hasValue) {
                options.write = argv[++i];
                command += std::string(" ") + argv[i];
            } else {
                // An unknown argument, or one that needs a value but comes last, ends parsing with
                // the usage text.
                return usage();
            }
        }
        // Checked only after all arguments are parsed, since --only may come before others.
        // "startup" has no Job of its own.
        for (const std::string& key : options.only) {
            if (key != "startup" && !findJob(key))
                return usage();
        }
        return runParent(options, command);
    } catch (const std::exception& error) {
        std::cerr << "\nvantrim-bench: " << error.what() << "\n";
        return 1;
    }
}
