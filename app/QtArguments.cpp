/*
 * Narrows the command line to argv[0] and the kept Qt options with their values, keeping their
 * order. One table lists the options that take a value; -style=NAME is matched on its own.
 */
#include "QtArguments.h"

#include <cstring>
#include <string_view>

namespace {

// Qt's options that take a value and are harmless to the frame.
constexpr std::string_view kKeptWithValue[] = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-display", "-style"};

bool IsKept(std::string_view name) {
    for (std::string_view kept : kKeptWithValue)
        if (name == kept) return true;
    return false;
}

}  // namespace

bool IsKeptQtOption(std::string_view arg, bool* takesValue) {
    // Qt reads "--name" as "-name".
    if (arg.starts_with("--")) arg.remove_prefix(1);
    const bool withValue = IsKept(arg);
    if (takesValue) *takesValue = withValue;
    // -style=NAME carries its own value, so it is kept with takesValue false.
    return withValue || arg.starts_with("-style=");
}

std::vector<char*> QtArguments(int argc, char* argv[]) {
    std::vector<char*> kept;
    if (argc > 0) kept.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        bool takesValue = false;
        // A null entry is tested as empty and dropped.
        if (!IsKeptQtOption(argv[i] ? argv[i] : "", &takesValue)) continue;
        if (!takesValue) {
            kept.push_back(argv[i]);
        } else if (i + 1 < argc) {
            // A value-taking option with no argument after it is dropped: {prog, -platform} gives
            // {prog, nullptr}.
            kept.push_back(argv[i]);
            // ++i takes the value along, so it is never tested as an option itself.
            kept.push_back(argv[++i]);
        }
    }
    kept.push_back(nullptr);
    return kept;
}
