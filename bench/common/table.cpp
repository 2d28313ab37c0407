/*
 * Lays out benchmark rows as an aligned table and passes them between processes through a text
 * file. Publishing prints the table first, then appends the rows as tab-separated lines if the
 * environment names a file. Reading splits those lines back into rows, so writer and reader must
 * agree on the number and order of the cells.
 */
#include "table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace bench {

namespace {

// This order sets both the printed columns and the file's fields; readRows fills a Row by the same
// positions.
std::array<std::string, 5> cells(const Row& r) {
    return {r.figure, r.ours, r.comparison, r.target, r.met};
}

// Width in characters, not bytes, so that "≤" and "×" do not push columns apart.
size_t displayWidth(const std::string& s) {
    // UTF-8 continuation bytes have the top bits 10 and are skipped, so the three bytes of "≤"
    // count as one.
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Tabs and newlines would break the row file; a figure never needs them.
std::string flat(std::string s) {
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return s;
}

} // namespace

std::string formatTable(const std::vector<Row>& rows) {
    const Row header{"figure", "ours", "comparison", "target", "met?"};
    std::array<size_t, 5> width{};
    auto widen = [&](const Row& r) {
        const auto c = cells(r);
        for (size_t i = 0; i < c.size(); ++i)
            width[i] = std::max(width[i], displayWidth(c[i]));
    };
    widen(header);
    std::for_each(rows.begin(), rows.end(), widen);
    std::ostringstream out;
    auto line = [&](const Row& r) {
        const auto c = cells(r);
        for (size_t i = 0; i < c.size(); ++i) {
            out << c[i];
            // The last column gets no padding, so lines carry no trailing blanks.
            if (i + 1 < c.size())
                out << std::string(width[i] - displayWidth(c[i]) + 2, ' ');
        }
        out << '\n';
    };
    line(header);
    size_t total = 0;
    for (size_t w : width)
        total += w + 2;
    // Each width was counted with its two-space gap, but no gap follows the last column.
    out << std::string(total - 2, '-') << '\n';
    for (const Row& r : rows)
        line(r);
    return out.str();
}

void publish(const std::vector<Row>& rows) {
    std::cout << '\n' << formatTable(rows) << std::flush;
    const char* path = std::getenv("SONIVARA_BENCH_ROWS");
    if (!path || !*path)
        return;
    // Append mode keeps the rows that earlier benchmarks wrote to the same file.
    std::ofstream file(path, std::ios::app);
    for (const Row& r : rows) {
        const auto c = cells(r);
        for (size_t i = 0; i < c.size(); ++i)
            file << flat(c[i]) << (i + 1 < c.size() ? '\t' : '\n');
    }
    // A failed open shows up here as well, since the stream stays in its failed state through the
    // writes.
    if (!file)
        std::cerr << "bench: could not append to " << path << '\n';
}

std::vector<Row> readRows(const std::string& path) {
    std::vector<Row> rows;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::vector<std::string> f;
        std::istringstream in(line);
        std::string cell;
        while (std::getline(in, cell, '\t'))
            f.push_back(cell);
        // An empty cell between tabs counts, but an empty last cell yields none, so a row is read
        // back only if its met text is not empty.
        if (f.size() == 5)
            rows.push_back({f[0], f[1], f[2], f[3], f[4]});
    }
    return rows;
}

} // namespace bench
