// Option search over the command line: whole tokens, ASCII case folding, quotes as part
// of the token, the first match and the token after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/QtArguments.h"

namespace {

struct Case {
    const char* commandLine;
    const char* option;
    bool ignoreCase;
    bool found;
    const char* next;
};

constexpr Case kCases[] = {
    {"", "-asio", true, false, ""},
    {"   \t ", "-asio", true, false, ""},
    {"-asio", "-asio", true, true, ""},
    {"-ASIO", "-asio", true, true, ""},
    {"-ASIO", "-asio", false, false, ""},
    {"-Hide -asio", "-hide", true, true, "-asio"},
    {"-Hide -asio", "-hide", false, false, ""},
    {" \t\v\f-asio\r\n", "-asio", true, true, ""},
    {"\"-asio\"", "-asio", true, false, ""},
    {"'-asio'", "-asio", true, false, ""},
    {"-asio2", "-asio", true, false, ""},
    {"x-asio", "-asio", true, false, ""},
    {"-asio,", "-asio", true, false, ""},
    {"-asiox -asio next", "-asio", true, true, "next"},
    {"-asio \v\f\r\n next more", "-asio", true, true, "next"},
    {"-asio -asio second", "-asio", true, true, "-asio"},
    {"-asio \"quoted text\"", "-asio", true, true, "\"quoted"},
    {"-asio -exit", "-exit", true, true, ""},
    {"a\tb\nc -exit", "-exit", true, true, ""},
    // Only A-Z fold: other bytes, UTF-8 letters included, compare by value.
    {"-\xC3\x84SIO", "-\xC3\xA4sio", true, false, ""},
    {"-\xC3\xA4SIO", "-\xC3\xA4sio", true, true, ""},
    {"-[sio", "-{sio", true, false, ""},
};

TEST(FindOption, Cases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "'" << c.commandLine << "' option '" << c.option
                                        << "' ignoreCase " << c.ignoreCase);
        std::string next = "left over";
        EXPECT_EQ(FindOption(c.commandLine, c.option, &next, c.ignoreCase), c.found);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(FindOption(c.commandLine, c.option, nullptr, c.ignoreCase), c.found);
    }
}

TEST(JoinArguments, JoinsTheArgumentsAfterTheProgramWithSingleSpaces) {
    const char* none[] = {"zel-usb-cpl"};
    EXPECT_EQ(JoinArguments(1, none), "");
    const char* some[] = {"zel-usb-cpl", "-asio", "two words", "-hide"};
    EXPECT_EQ(JoinArguments(4, some), "-asio two words -hide");
    EXPECT_TRUE(FindOption(JoinArguments(4, some), "-hide"));
}

// The options the panel knows, in either spelling, and the ones it names on stderr.
TEST(PanelOptions, OneOrTwoDashesHelpAndUnknownOptions) {
    EXPECT_TRUE(HasPanelOption("--hide", "hide"));
    EXPECT_TRUE(HasPanelOption("x -HIDE", "hide"));
    EXPECT_FALSE(HasPanelOption("---hide -hidden", "hide"));
    EXPECT_TRUE(AsksForHelp("-h"));
    EXPECT_TRUE(AsksForHelp("-asio --HELP"));
    EXPECT_FALSE(AsksForHelp("-help -hh"));

    const struct {
        std::vector<std::string> args;
        std::vector<std::string> unknown;
    } cases[] = {
        {{"zel-usb-cpl", "-hide", "--ASIO", "-exit", "--version", "-h", "word"}, {}},
        {{"zel-usb-cpl", "--hdie", "-asio", "-x"}, {"--hdie", "-x"}},
        // Qt's display options and their values are not the panel's to refuse; options Qt
        // would take but the panel keeps from it are named.
        {{"zel-usb-cpl", "-platform", "offscreen", "--display", "-odd", "-style=fusion"}, {}},
        {{"zel-usb-cpl", "-geometry", "1x1", "-"}, {"-geometry"}},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv;
        for (const std::string& a : c.args) argv.push_back(a.c_str());
        SCOPED_TRACE(JoinArguments(static_cast<int>(argv.size()), argv.data()));
        EXPECT_EQ(UnknownOptions(static_cast<int>(argv.size()), argv.data()), c.unknown);
    }
}

// Qt sees only the options that reach the display; the ones that would change the
// title, icon, geometry or layout direction never get to it.
TEST(QtArguments, KeepsOnlyTheDisplayOptions) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> kept;
    } cases[] = {
        {{"zel-usb-cpl"}, {"zel-usb-cpl"}},
        {{"zel-usb-cpl", "-hide", "-asio", "-exit", "other"}, {"zel-usb-cpl"}},
        {{"zel-usb-cpl", "-qwindowtitle", "Foo", "-title", "Bar", "-reverse", "--reverse"},
         {"zel-usb-cpl"}},
        {{"zel-usb-cpl", "-qwindowgeometry", "10x10", "-geometry", "1x1", "-qwindowicon", "x.png",
          "-stylesheet", "x.qss", "-session", "s"},
         {"zel-usb-cpl"}},
        {{"zel-usb-cpl", "-platform", "offscreen", "-hide", "--display", ":1", "-style=fusion"},
         {"zel-usb-cpl", "-platform", "offscreen", "--display", ":1", "-style=fusion"}},
        {{"zel-usb-cpl", "-platformtheme", "gtk3", "-plugin", "evdev", "-platformpluginpath", "/p",
          "-style", "fusion"},
         {"zel-usb-cpl", "-platformtheme", "gtk3", "-plugin", "evdev", "-platformpluginpath", "/p",
          "-style", "fusion"}},
        // A kept option's value is taken whatever it looks like; one without a value is dropped.
        {{"zel-usb-cpl", "-platform", "-reverse"}, {"zel-usb-cpl", "-platform", "-reverse"}},
        {{"zel-usb-cpl", "-asio", "-platform"}, {"zel-usb-cpl"}},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        SCOPED_TRACE(JoinArguments(static_cast<int>(argv.size()), argv.data()));
        const std::vector<char*> qt = QtArguments(static_cast<int>(argv.size()), argv.data());
        ASSERT_FALSE(qt.empty());
        EXPECT_EQ(qt.back(), nullptr);
        EXPECT_EQ(std::vector<std::string>(qt.begin(), qt.end() - 1), c.kept);
    }
}

}  // namespace
