// zel-usb-cpl: the tray control panel's start-up; everything else is the zel_app library.
#include <QApplication>
#include <cstdio>
#include <optional>

#include "App.h"
#include "CommandLine.h"
#include "DeferredIconStyle.h"
#include "ParentConsole.h"
#include "QtArguments.h"
#include "QuitSignals.h"
#include "Translations.h"
#include "platform/FontPreload.h"
#include "zel/Version.h"

int main(int argc, char* argv[]) {
    UseParentConsole();
    // Before anything that takes time (the display, the driver): a session that ends
    // while the panel starts quits it cleanly instead of killing it.
    CQuitSignals::CatchForProcess();
    // The options are searched in the arguments joined by single spaces, the form in
    // which the program's command line is kept.
    const std::string commandLine = JoinArguments(argc, argv);
    // Answered before anything needs a display or another instance.
    if (AsksForHelp(commandLine)) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (FindOption(commandLine, "--version")) {
        std::printf("zel-usb-cpl %s\n", ZEL_VERSION);
        return 0;
    }
    // A mistyped option must not pass unnoticed, but the panel still starts: the autostart
    // entry and other programs start it with options of their own.
    for (const std::string& option : UnknownOptions(argc, argv)) {
        std::fprintf(stderr, "zel-usb-cpl: unknown option %s is ignored (see --help)\n",
                     option.c_str());
    }
    std::vector<char*> qtArgv = QtArguments(argc, argv);
    int qtArgc = static_cast<int>(qtArgv.size()) - 1;
    std::optional<QApplication> app;
    const bool run = theApp.InitInstance(commandLine, [&] {
        // Loaded while Qt connects to the display; the window's first text finds it done.
        platform::FontPreload fonts;
        app.emplace(qtArgc, qtArgv.data());
        fonts.Wait();
        QApplication::setStyle(new CDeferredIconStyle);
        InstallTranslations(QLocale::system());
    });
    const int code = run ? app->exec() : theApp.m_exitCode;
    theApp.ExitInstance();
    return code;
}
