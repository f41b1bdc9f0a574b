// brantel: the desktop viewer for collision files.

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QStyle>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/Version.h"
#include "ui/main/BrantelU.h"
#include "base/Paths.h"
#include "ui/common/QtUserDialogs.h"
#include "settings/Settings.h"

namespace {

constexpr const char* kUsage =
    "Usage: brantel [FILE]...\n"
    "Show the report of a collision file in a window.\n"
    "\n"
    "The first FILE that exists is loaded (a 3D model is turned into collision\n"
    "records first); other arguments are passed over.\n"
    "\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/Mirelok.ini, or ~/.config/Mirelok.ini.\n";

// --help and --version are answered before Qt starts, so they need no display.
// A file of that name is still a file to open.
const char* earlyAnswer(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg != "--help" && arg != "--version") continue;
        if (brantel::IsExistingFile(argv[i])) continue;
        if (arg == "--help") return kUsage;
        static const std::string version = std::string("brantel ") + brantel::kVersion + "\n";
        return version.c_str();
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* answer = earlyAnswer(argc, argv)) {
        std::fputs(answer, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // Qt sees the program name only: every argument the user gave is a file
    // name, even one that reads like a Qt option ("-reverse", "-style").
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // Not the display name: Qt would append it to every window title.
    QApplication::setApplicationName(QStringLiteral("brantel"));
    QApplication::setApplicationVersion(QLatin1String(brantel::kVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("brantel"));
    // The installed theme icon first; the built-in copy for an uninstalled build.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("brantel"), QIcon(QStringLiteral(":/brantel.svg"))));

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    brantel::QtUserDialogs dialogs;
    // The window shows before the file named on the command line is loaded,
    // so that a long load shows its progress.
    brantel::TForm1 form(dialogs, brantel::DefaultSettingsPlace(), arguments, brantel::TForm1::StartupLoad::AfterShow);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        form.move(screen->availableGeometry().center() - form.rect().center());
    }
    form.show();
    return QApplication::exec();
}
