/*
 * Prints the commands' output as aligned plain-text tables or as indented JSON.
 */
#include "CtlTable.h"

#include <algorithm>

namespace ctl {

namespace {

std::size_t Characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte "é"
        // widens a column by one, not two.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

void PrintTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows) {
    // The number of columns comes from the header, and only the cells within it are measured.
    std::vector<std::size_t> widths(header.size(), 0);
    auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], Characters(row[i]));
    };
    measure(header);
    for (const auto& row : rows) measure(row);
    auto print = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            out << row[i];
            // Pads each cell to its column width plus two blanks; the last cell gets none, so
            // lines end without blanks. Example: width 5 and cell "ab" give 5 - 2 + 2 = 5 blanks.
            if (i + 1 < row.size()) out << std::string(widths[i] - Characters(row[i]) + 2, ' ');
        }
        out << '\n';
    };
    print(header);
    for (const auto& row : rows) print(row);
}

void PrintJson(std::ostream& out, const nlohmann::ordered_json& value) {
    // Two-space indent, non-ASCII kept as UTF-8, and invalid UTF-8 replaced by U+FFFD instead of
    // throwing.
    out << value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace ctl
