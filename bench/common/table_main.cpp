// Prints the rows that the benchmarks of one run appended to a file.
#include "table.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bench_table ROWS_FILE\n";
        return 2;
    }
    const auto rows = bench::readRows(argv[1]);
    std::cout << bench::formatTable(rows);
    return rows.empty() ? 1 : 0;
}
