// Who holds what in this process: its threads by the module their start address lies in, and
// its handles by object type. Taken before and after a long run, the difference tells which
// component's threads or handles pile up.
#pragma once

#include <map>
#include <string>

using Inventory = std::map<std::string, long>;

Inventory ThreadsByModule();
Inventory HandlesByType();
// The registry keys the process holds open, by their full names.
Inventory KeysByName();

// "  <key> +n" for each key that grew from before to after, n per cycle; "  none" if none did.
std::string Growth(const Inventory& before, const Inventory& after, int cycles);
