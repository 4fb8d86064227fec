// The help texts: the program's overview and one page per subcommand.
#pragma once

#include <ostream>
#include <string>

namespace ctl {

// Prints the help of `command` ("" for the overview, "get", "set", "set rate", ...);
// false when there is no such command.
bool PrintHelp(std::ostream& out, const std::string& command);

// The synopsis line(s) of `command`, or of its first word's command.
std::string Synopsis(const std::string& command);

}  // namespace ctl
