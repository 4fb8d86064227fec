// The panel's command line: whole-token option search over the argument text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Looks for `option` as a whole whitespace-separated token of `commandLine` (space, tab,
// line feed, vertical tab, form feed, carriage return separate tokens; quotes are part
// of the token they stand in). Only the first match counts; the token after it goes to
// `nextToken` when given (emptied first, left empty when nothing follows). With
// `ignoreCase`, A-Z equal a-z and every other byte compares by value.
bool FindOption(std::string_view commandLine, std::string_view option,
                std::string* nextToken = nullptr, bool ignoreCase = true);

// The argument text after the program path: argv[1..] joined by single spaces. An
// argument that itself holds whitespace therefore reads as several tokens.
std::string JoinArguments(int argc, const char* const argv[]);

// Whether the panel's option `name` ("hide", "asio", "exit") is given, with one dash as
// other programs pass it or with two as people type it next to --help.
bool HasPanelOption(std::string_view commandLine, std::string_view name);

// Whether the command line asks for the help text: --help or -h.
bool AsksForHelp(std::string_view commandLine);

// The arguments that look like options but are neither the panel's nor the Qt options it
// passes on (their values not counted), in their order: said on stderr, then ignored.
std::vector<std::string> UnknownOptions(int argc, const char* const argv[]);

// What --help prints: the panel's options and the Qt options it passes on.
extern const char* const kUsageText;
