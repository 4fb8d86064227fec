/*
 * Finds options in the argument text by splitting it into whitespace-separated tokens and
 * comparing each whole token with the option, optionally folding ASCII case. HasPanelOption and
 * AsksForHelp are thin layers over FindOption that try the accepted spellings. UnknownOptions
 * works on argv itself rather than the joined text: it steps past the Qt options the panel keeps,
 * together with their values, and reports every other dash-led argument that matches none of the
 * panel's own names. The usage text differs by platform only in its last line.
 */
#include "CommandLine.h"

#include "QtArguments.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ASCII letters only: the option texts are ASCII, and other bytes must not fold by locale.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Sizes are compared first, so a prefix such as "-hid" never matches "-hide"; then each byte is
// compared, with both sides folded when ignoreCase is set.
bool TokenEquals(std::string_view token, std::string_view option, bool ignoreCase) {
    if (token.size() != option.size()) return false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char a = ignoreCase ? FoldAscii(token[i]) : token[i];
        const char b = ignoreCase ? FoldAscii(option[i]) : option[i];
        if (a != b) return false;
    }
    return true;
}

// Skips whitespace from `pos`, then returns the run of non-whitespace bytes after it.
std::string_view NextToken(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    // When only whitespace remains, start equals the text's size and the returned view is empty,
    // which callers take as the end of the text.
    const std::size_t start = pos;
    while (pos < text.size() && !IsSpace(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

}  // namespace

bool FindOption(std::string_view commandLine, std::string_view option, std::string* nextToken,
                bool ignoreCase) {
    // Cleared first, so a caller sees an empty string both when nothing matches and when the match
    // is the last token.
    if (nextToken) nextToken->clear();
    std::size_t pos = 0;
    for (;;) {
        const std::string_view token = NextToken(commandLine, pos);
        // An empty option never matches, since every token returned here is non-empty, so the
        // search runs to the end and returns false.
        if (token.empty()) return false;
        if (TokenEquals(token, option, ignoreCase)) {
            // Read from where the match ended: in "-platform xcb -hide", the option "-platform"
            // yields "xcb".
            const std::string_view next = NextToken(commandLine, pos);
            if (nextToken && !next.empty()) nextToken->assign(next);
            return true;
        }
    }
}

std::string JoinArguments(int argc, const char* const argv[]) {
    std::string text;
    // Starts at 1 to leave out the program path; with argc of 1 or less the result is empty.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

bool HasPanelOption(std::string_view commandLine, std::string_view name) {
    const std::string option(name);
    // For "hide" this tries "-hide", then "--hide"; "---hide" matches neither.
    return FindOption(commandLine, "-" + option) || FindOption(commandLine, "--" + option);
}

bool AsksForHelp(std::string_view commandLine) {
    return FindOption(commandLine, "--help") || FindOption(commandLine, "-h");
}

std::vector<std::string> UnknownOptions(int argc, const char* const argv[]) {
    static constexpr std::string_view kOwn[] = {"hide", "asio", "exit", "help", "version"};
    std::vector<std::string> unknown;
    for (int i = 1; i < argc; ++i) {
        // A null argv entry reads as empty and is skipped by the next check.
        const std::string_view arg = argv[i] ? argv[i] : "";
        // A lone "-" and arguments not starting with a dash are not options.
        if (arg.size() < 2 || arg[0] != '-') continue;
        bool takesValue = false;
        if (IsKeptQtOption(arg, &takesValue)) {
            // A kept Qt option's value is skipped, so in "-platform -x" the "-x" is not reported.
            if (takesValue) ++i;
            continue;
        }
        // "-h" is the one short form; "--h" matches neither it nor any name, so it is reported.
        // Folding makes "--HIDE" count as "--hide".
        bool own = TokenEquals(arg, "-h", true);
        for (const std::string_view name : kOwn) {
            own = own || TokenEquals(arg, "-" + std::string(name), true) ||
                  TokenEquals(arg, "--" + std::string(name), true);
        }
        // Reported as given, in the user's letter case.
        if (!own) unknown.emplace_back(arg);
    }
    return unknown;
}

const char* const kUsageText =
    "usage: zel-usb-cpl [-hide] [-asio] [-exit]\n"
    "Tray control panel of the KM-8 USB audio interface. One panel runs per user; a later\n"
    "start hands its request to the running one.\n"
    "  -hide        start hidden in the notification area; a running panel stays as it is\n"
    "  -asio        open on the buffer settings page (also a running panel)\n"
    "  -exit        end a running panel\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "Options are matched as whole words in any letter case, with one dash or two (--hide);\n"
    "an option that is not known is named on standard error and ignored.\n"
    "Passed on to Qt: -platform NAME, -platformpluginpath DIR, -platformtheme NAME,\n"
    "-plugin NAME, -display DISPLAY, -style NAME.\n"
#ifdef _WIN32
    // Windows has the kernel driver, and no substitute driver.
    "Without the interface's driver installed the lists stay empty.\n";
#else
    "Without zel-usb-simdriver running the lists stay empty; start it with\n"
    "'systemctl --user start zel-usb-simdriver' or 'zel-usb-simdriver serve'.\n";
#endif
