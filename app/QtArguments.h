// The arguments the panel hands to Qt: only Qt's options that a user needs to reach the
// display, none that would change the frame's title (other instances find the running
// one by it), its icon, its geometry or the layout direction.
#pragma once

#include <string_view>
#include <vector>

// argv[0] and the kept options with their values, in their order, followed by a null
// pointer as argv must be; the pointers are argv's own. Kept: -platform, -platformpluginpath,
// -platformtheme, -plugin, -display and -style (also written with "--", and -style=NAME).
std::vector<char*> QtArguments(int argc, char* argv[]);

// Whether `arg` is one of the kept options ("-platform", "--display", "-style=fusion"), and
// so whether the next argument is its value (all but -style=NAME take one).
bool IsKeptQtOption(std::string_view arg, bool* takesValue = nullptr);
