// brantel: the desktop viewer for collision files.

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <string>
#include <vector>

#include "BrantelU.h"
#include "QtUserDialogs.h"
#include "Settings.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Not the display name: Qt would append it to every window title.
    QApplication::setApplicationName(QStringLiteral("brantel"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("brantel"));

    // QApplication has taken out its own options; the rest are the user's, as bytes.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    brantel::QtUserDialogs dialogs;
    brantel::TForm1 form(dialogs, brantel::DefaultSettingsPlace(), arguments);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        form.move(screen->availableGeometry().center() - form.rect().center());
    }
    form.show();
    return QApplication::exec();
}
