/*
 * Turns a measured Run into text and writes it into a Markdown file. tableText and targetLines
 * work only from the run's rows. machineLines reads the kernel's /proc files, uname and build
 * macros. writeResults puts those pieces together: it replaces the text between the result
 * markers, or appends it when they are missing. It then calls targetLines a second time and copies
 * every line containing "MISSED" into the open-targets list, which it finds by its own markers,
 * else after its heading, else in a heading appended at the end.
 */
#include "Report.h"

#include <QtGlobal>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <sys/utsname.h>

#ifndef VANTRIM_BUILD_TYPE
#define VANTRIM_BUILD_TYPE "unknown"
#endif

namespace Vantrim::bench {

namespace {

// writeResults looks up each marker by exact text, so changing a string here means an existing
// file's old section is no longer found and a second one is appended after it.
constexpr const char* beginMarker = "<!-- bench results: written by vantrim-bench, replaced on every run -->";
constexpr const char* endMarker = "<!-- end of bench results -->";
// The list of the "Targets still open" section.
constexpr const char* openBeginMarker = "<!-- open targets: written by vantrim-bench, replaced on every run -->";
constexpr const char* openEndMarker = "<!-- end of open targets -->";
// Looked up with a newline on both sides, so it matches only as a whole line of its own.
constexpr const char* openHeading = "## Targets still open";

std::string fixed(double value, int decimals)
{
    char text[64];
    // The precision comes in as the `*` argument, so one buffer serves every decimal count used
    // below.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Bytes in decimal megabytes, as the targets count them.
double megabytes(long kib)
{
    // KiB to bytes, then decimal megabytes: 409600 KiB is 419.4 MB, so a "400 MB" target is
    // stricter than 400 MiB.
    return static_cast<double>(kib) * 1024 / 1e6;
}

// Seconds with three significant digits at least.
std::string seconds(double value)
{
    // For example, 0.00345 prints as "0.00345", 0.1234 as "0.1234" and 12.345 as "12.345".
    return fixed(value, value < 0.01 ? 5 : value < 1 ? 4 : 3);
}

// A linear scan that returns the first matching row. nullptr means the run did not measure that
// job at that size, and callers skip the target.
const Row* find(const Run& run, const std::string& job, int size)
{
    for (const Row& row : run.rows) {
        if (row.job == job && row.size == size)
            return &row;
    }
    return nullptr;
}

std::string verdict(bool met)
{
    // The capitals matter: writeResults finds the missed targets by searching for "MISSED".
    return met ? "met" : "MISSED";
}

// The first line of `file` that starts with `key`, after the key and the
// separator; empty when there is none.
std::string field(const char* file, const std::string& key)
{
    // A file that cannot be opened reads as empty, so the result is an empty string.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        // The value starts after the first colon, or after the key when there is none, with spaces
        // skipped: "MemTotal:    16384 kB" gives "16384 kB".
        const std::size_t colon = line.find(':');
        std::size_t start = colon == std::string::npos ? key.size() : colon + 1;
        while (start < line.size() && line[start] == ' ')
            ++start;
        return line.substr(start);
    }
    return {};
}

// "ext4 on /dev/vda, mounted at / (rw,relatime,...)" for the mount holding
// `path`: the longest mount point that is a prefix of it.
std::string fileSystemOf(const std::filesystem::path& path)
{
    std::error_code ec;
    // weakly_canonical also resolves a path whose last parts no longer exist. On error it yields
    // an empty string, which matches no mount, so the result is "unknown".
    const std::string where = std::filesystem::weakly_canonical(path, ec).string();
    std::ifstream mounts("/proc/self/mounts");
    std::string device, mountPoint, type, options, best;
    std::size_t bestLength = 0;
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        if (!(fields >> device >> mountPoint >> type >> options))
            continue;
        // The prefix must end at a path component: "/home" matches "/home/a" but not "/homework",
        // and "/" matches everything.
        const bool below = where.rfind(mountPoint, 0) == 0
                           && (mountPoint == "/" || where.size() == mountPoint.size() || where[mountPoint.size()] == '/');
        // Uses >= so that, of two entries with the same mount point, the later line in
        // /proc/self/mounts wins.
        if (below && mountPoint.size() >= bestLength) {
            bestLength = mountPoint.size();
            best = type + " on " + device + ", mounted at " + mountPoint + " (" + options + ")";
        }
    }
    return best.empty() ? "unknown" : best;
}

std::string today()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char text[32];
    // gmtime gives the UTC date, so runs on machines in different time zones name the same day.
    std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&now));
    return text;
}

} // namespace

std::string tableText(const Run& run)
{
    // The column order here must match the cells built for each row below.
    std::string text = "| job | size | ours (s) | baseline (s) | ratio | peak memory (MB) |\n"
                       "|---|---:|---:|---:|---:|---:|\n";
    for (const Row& row : run.rows) {
        // Rows without a baseline or ratio (start-up) show "-" in those cells.
        text += "| " + row.job + " | " + row.sizeText + " | " + seconds(row.ours) + " | "
                + (row.baseline ? seconds(*row.baseline) : "-") + " | " + (row.ratio ? fixed(*row.ratio, 2) : "-")
                + " | " + fixed(megabytes(row.peakKiB), 1) + " |\n";
    }
    return text;
}

std::vector<std::string> targetLines(const Run& run)
{
    std::vector<std::string> lines;
    // A target whose row is missing or has no ratio adds no line. It is met when the ratio is at
    // or under the target.
    auto ratioTarget = [&](const std::string& job, int size, double target, std::optional<double> stretch) {
        const Row* row = find(run, job, size);
        if (!row || !row->ratio)
            return;
        // 1.15 as it is, 2 as 2.0.
        const int decimals = std::abs(target * 10 - std::round(target * 10)) < 1e-9 ? 1 : 2;
        std::string line = job + " at " + row->sizeText + ": ratio " + fixed(*row->ratio, 2) + ", target "
                           + fixed(target, decimals) + "x " + verdict(*row->ratio <= target);
        if (stretch)
            line += "; stretch " + fixed(*stretch, 1) + "x " + (*row->ratio <= *stretch ? "met" : "not met");
        lines.push_back(line);
    };
    ratioTarget("Show Files", 100000, 2, std::nullopt);
    ratioTarget("Cleanse Files", 100000, 1.2, std::nullopt);
    ratioTarget("Cleanse Logos", 10000, 1.5, std::nullopt);
    // Against the same durable work done by hand.
    ratioTarget("Clean History", 100000, 1.1, std::nullopt);
    ratioTarget("Favourites load + apply", 100000, 1.5, std::nullopt);
    // The command line's targets are set at a million files; without those
    // rows (--million) they are held at the largest size measured.
    for (const auto& [job, target] : {std::pair{"vantrim-cli show-cache", 1.5}, {"vantrim-cli cleanse-cache", 1.15}}) {
        // The million-file row is used when --million measured it; otherwise the 100,000 row is
        // used.
        if (find(run, job, 1000000))
            ratioTarget(job, 1000000, target, std::nullopt);
        else
            ratioTarget(job, 100000, target, std::nullopt);
    }
    // Only our time is judged here, shown in milliseconds against 50.
    if (const Row* row = find(run, "Prefix discovery", 50))
        lines.push_back("Prefix discovery of 50 candidate prefixes, warm: " + fixed(row->ours * 1000, 1)
                        + " ms, target under 50 ms " + verdict(row->ours < 0.05));

    if (const Row* row = find(run, "Report added to a pane", 1000000))
        lines.push_back("Report added to a pane at " + row->sizeText + ": " + fixed(row->ours, 2)
                        + " s, target under 3 s " + verdict(row->ours < 3) + "; peak memory "
                        + fixed(megabytes(row->peakKiB), 1) + " MB, target under 400 MB "
                        + verdict(megabytes(row->peakKiB) < 400));

    // A chain of nested folders: the time per level the same at any depth.
    const Row* shallow = find(run, "Folder chain deleted", 1000);
    const Row* deep = find(run, "Folder chain deleted", 20000);
    if (shallow && deep && shallow->baseline && deep->baseline) {
        const auto microseconds = [](double seconds, int levels) { return fixed(seconds / levels * 1e6, 2); };
        // Per-level time at the deep size over that at the shallow one. For example, 0.02 s for
        // 1,000 levels (20 µs) and 0.6 s for 20,000 (30 µs) give 1.5x, which is met.
        const double growth = (deep->ours / deep->size) / (shallow->ours / shallow->size);
        lines.push_back("Folder chain deleted, per level: " + microseconds(deep->ours, deep->size) + " µs at "
                        + deep->sizeText + " against " + microseconds(shallow->ours, shallow->size) + " µs at "
                        + shallow->sizeText + " (" + fixed(growth, 2) + "x; the baseline "
                        + microseconds(*deep->baseline, deep->size) + " against "
                        + microseconds(*shallow->baseline, shallow->size) + " µs), target within 2x "
                        + verdict(growth <= 2));
    }

    // Per job: its rows in size order, for the growth and memory targets.
    std::map<std::string, std::vector<const Row*>> byJob;
    // std::map iterates by name, so `order` keeps the jobs in the order they first appear in the
    // run.
    std::vector<std::string> order;
    for (const Row& row : run.rows) {
        // Rows without a ratio, such as start-up, get no growth or memory target.
        if (!row.ratio)
            continue;
        if (!byJob.count(row.job))
            order.push_back(row.job);
        byJob[row.job].push_back(&row);
    }
    for (const std::string& job : order) {
        const auto& rows = byJob[job];
        // A job needs at least three sizes. The last two rows are compared as middle and largest,
        // which assumes a job's rows were appended in ascending size.
        if (rows.size() < 3)
            continue;
        const Row& middle = *rows[rows.size() - 2];
        const Row& largest = *rows.back();
        lines.push_back(job + " grows linearly: ratio " + fixed(*largest.ratio, 2) + " at " + largest.sizeText
                        + " against " + fixed(*middle.ratio, 2) + " at " + middle.sizeText + " "
                        + verdict(*largest.ratio <= *middle.ratio));
        // A million files may take 300 MB; a settings file of 100,000 lines 100 MB.
        const double limit = largest.size >= 1000000 ? 300 : largest.size >= 100000 && largest.sizeText.ends_with("lines") ? 100 : 150;
        lines.push_back(job + " peak memory at " + largest.sizeText + ": " + fixed(megabytes(largest.peakKiB), 1)
                        + " MB, target under " + fixed(limit, 0) + " MB " + verdict(megabytes(largest.peakKiB) < limit));
    }
    for (const Row& row : run.rows) {
        // Size 0 marks start-up. It is judged only with more than one repetition, so a --smoke
        // run, which has one, gets no start-up verdict.
        if (row.size == 0 && run.repetitions > 1)
            lines.push_back(row.job + ": " + fixed(row.ours * 1000, 0) + " ms, target under 300 ms "
                            + verdict(row.ours < 0.3));
    }
    return lines;
}

std::vector<std::string> machineLines(const std::filesystem::path& workDir)
{
    utsname system{};
    uname(&system);
    // runParent removes the work folder before calling this. fileSystemOf still finds the mount,
    // because it resolves the path through its parent folders that still exist.
    return {
        "CPU: " + field("/proc/cpuinfo", "model name"),
        "Cores: " + std::to_string(std::thread::hardware_concurrency()),
        "Memory: " + field("/proc/meminfo", "MemTotal"),
        "Inputs built in " + workDir.parent_path().string() + ": " + fileSystemOf(workDir),
        std::string("Kernel: ") + system.sysname + " " + system.release,
        std::string("Qt ") + qVersion() + ", compiler " + __VERSION__ + ", build type " + VANTRIM_BUILD_TYPE,
    };
}

void writeResults(const std::filesystem::path& doc, const Run& run)
{
    // The million-file count is named only when such rows ran and their count differs from the
    // main one.
    std::string section = std::string(beginMarker) + "\n\nMeasured on " + today() + " with `" + run.command + "`, "
                          + std::to_string(run.repetitions) + " repetitions per row"
                          + (run.millionRepetitions && run.millionRepetitions != run.repetitions
                                 ? " (" + std::to_string(run.millionRepetitions) + " for the 1,000,000-file rows)"
                                 : std::string())
                          + ".\n\n";
    for (const std::string& line : machineLines(run.workDir))
        section += "- " + line + "\n";
    section += "\n" + tableText(run) + "\n";
    for (const std::string& line : targetLines(run))
        section += "- " + line + "\n";
    section += "\n" + std::string(endMarker);

    std::string text;
    {
        // A missing file reads as empty text, so the results become the whole file.
        std::ifstream in(doc, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    const std::size_t begin = text.find(beginMarker);
    const std::size_t end = text.find(endMarker);
    // Markers out of order, or only one of them, count as none: a new section is appended and the
    // old text stays.
    if (begin != std::string::npos && end != std::string::npos && end > begin)
        text.replace(begin, end + std::string(endMarker).size() - begin, section);
    else
        text += (text.empty() ? "" : "\n") + section + "\n";

    // Each target the run missed, in the section of open targets, so that
    // section never says less than the results.
    std::string open = std::string(openBeginMarker) + "\n\n";
    bool missed = false;
    // Rebuilt from the same run, so these lines match the ones just written above.
    for (const std::string& line : targetLines(run)) {
        if (line.find("MISSED") == std::string::npos)
            continue;
        open += "- " + line + "\n";
        missed = true;
    }
    if (!missed)
        open += "None: the run above meets every target it measures.\n";
    open += "\n" + std::string(openEndMarker);
    const std::size_t openBegin = text.find(openBeginMarker);
    const std::size_t openEnd = text.find(openEndMarker);
    if (openBegin != std::string::npos && openEnd != std::string::npos && openEnd > openBegin) {
        text.replace(openBegin, openEnd + std::string(openEndMarker).size() - openBegin, open);
    } else if (const std::size_t heading = text.find(std::string("\n") + openHeading + "\n");
               heading != std::string::npos) {
        // The insertion point is just after "\n## Targets still open\n", the heading plus its two
        // newlines.
        const std::size_t at = heading + std::string(openHeading).size() + 2;
        text.insert(at, "\n" + open + "\n");
    } else {
        text += "\n" + std::string(openHeading) + "\n\n" + open + "\n";
    }

    // The whole file is rewritten. Binary mode keeps its line endings as they were read.
    std::ofstream out(doc, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + doc.string());
}

} // namespace Vantrim::bench
