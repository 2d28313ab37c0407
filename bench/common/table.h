#pragma once

#include <string>
#include <vector>

namespace bench {

// One line of the benchmark table: what was measured, our figure, what it is
// compared with, the target, and whether the target is met.
struct Row {
    std::string figure;
    std::string ours;
    std::string comparison;
    std::string target;
    std::string met; // "yes", "NO", "-" (for information), "n/a" (could not measure)
};

inline std::string met(bool ok) {
    return ok ? "yes" : "NO";
}

// The rows as an aligned text table with a header line.
std::string formatTable(const std::vector<Row>& rows);

// Prints the rows as a table and, when SONIVARA_BENCH_ROWS names a file,
// appends them to it so that run-all.sh can print one table at the end.
void publish(const std::vector<Row>& rows);

// Rows as publish() appended them (tab-separated); unreadable lines are skipped.
std::vector<Row> readRows(const std::string& path);

} // namespace bench
