#include <QApplication>
#include <cstdio>
#include <optional>

#include "App.h"
#include "CommandLine.h"
#include "QtArguments.h"
#include "QuitSignals.h"
#include "Translations.h"
#include "zel/Version.h"

int main(int argc, char* argv[]) {
    // Before anything that takes time (the display, the driver): a session that ends
    // while the panel starts quits it cleanly instead of killing it.
    CQuitSignals::CatchForProcess();
    // The options are searched in the arguments joined by single spaces, the form in
    // which the program's command line is kept.
    const std::string commandLine = JoinArguments(argc, argv);
    // Answered before anything needs a display or another instance.
    if (FindOption(commandLine, "--help")) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (FindOption(commandLine, "--version")) {
        std::printf("zel-usb-cpl %s\n", ZEL_VERSION);
        return 0;
    }
    std::vector<char*> qtArgv = QtArguments(argc, argv);
    int qtArgc = static_cast<int>(qtArgv.size()) - 1;
    std::optional<QApplication> app;
    const bool run = theApp.InitInstance(commandLine, [&] {
        app.emplace(qtArgc, qtArgv.data());
        InstallTranslations(QLocale::system());
    });
    const int code = run ? app->exec() : theApp.m_exitCode;
    theApp.ExitInstance();
    return code;
}
