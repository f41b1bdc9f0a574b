// mime_type_of FILE...: the MIME type the desktop's shared database gives each
// file, one a line, as a file manager would see it.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <QMimeType>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QMimeDatabase database;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        std::printf("%s\n", qPrintable(database.mimeTypeForFile(arguments[i]).name()));
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
