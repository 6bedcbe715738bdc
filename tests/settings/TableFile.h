/*
 * Splits a line at its tabs first and unescapes the fields afterwards, so an escaped tab or line
 * break becomes part of a field without splitting it. ReadTable does the splitting and hands each
 * field to Unescape. Rows come back in file order, and their meaning is left to the calling test.
 */
#pragma once
// Reads the tab-separated tables of tests/data/settings: one row per line,
// fields unescaped (\\ \t \r \n \xNN), lines starting with "#" skipped.
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrin::test {

using TableRow = std::vector<std::string>;

inline std::string Unescape(const std::string& field) {
  std::string bytes;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (field[i] != '\\' || i + 1 == field.size()) {
      bytes.push_back(field[i]);
      continue;
    }
    const char kind = field[++i];
    if (kind == 't') {
      bytes.push_back('\t');
    } else if (kind == 'r') {
      bytes.push_back('\r');
    } else if (kind == 'n') {
      bytes.push_back('\n');
    } else if (kind == 'x') {
      bytes.push_back(static_cast<char>(std::strtoul(field.substr(i + 1, 2).c_str(), nullptr, 16)));
      i += 2;
    } else {
      // Any other character stands for itself, which is how a doubled backslash gives one.
      bytes.push_back(kind);
    }
  }
  return bytes;
}

inline std::vector<TableRow> ReadTable(const std::string& name) {
  const std::string path = std::string(TAVRIN_TEST_DATA_DIR) + "/settings/" + name;
  std::ifstream in(path, std::ios::binary);
  // Throwing makes the calling test fail; an empty table would let its loop pass unchecked.
  if (!in) throw std::runtime_error("cannot read test table " + path);
  std::vector<TableRow> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.front() == '#') continue;
    TableRow row;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      row.push_back(Unescape(line.substr(start, tab - start)));
    }
    // The last field has no tab after it. It is added even when empty, so a line with two tabs
    // always gives three fields.
    row.push_back(Unescape(line.substr(start)));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tavrin::test
