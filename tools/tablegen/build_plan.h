// Which tables to build, and in what order: each after the tables its captures and promotions
// lead into.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "generator.h"

namespace tarvelo::tablegen {

// Table rows of names such as "krk" and of the groups "all3", "all4" and "all5", in the order
// given, without repeats. Throws TableError naming the first unknown name.
std::vector<int> tablesOfNames(const std::vector<std::string>& names);

// The tables one capture or one promotion (with or without a capture) leads into.
std::vector<int> tablesReachedFrom(int id);

// The requested tables, and before them every table they lead into that is not `complete`
// (recursively); each comes after all the tables of this list it leads into.
std::vector<int> buildOrder(const std::vector<int>& requested, const std::function<bool(int)>& complete);

// Builds the requested tables (and first the missing ones they lead into) into the directory of
// `files`; `finished` hears of each table once its two files are written. Throws TableError.
void buildTables(TableFiles& files, const std::vector<int>& requested, int threads, const ProgressReport& progress,
                 const std::function<void(int id, const TableGenerator&)>& finished = {});

}  // namespace tarvelo::tablegen
