/*
 * Compares the provider under test with Qt's own QFileIconProvider on real entries in a temporary
 * folder. The first test sets content against name to show which one decides the type; the second
 * takes entries that are not regular files, where both providers must agree.
 */
#include <QFileDialog>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>

#include "ui/common/NameOnlyIconProvider.h"
#include "support/TempFolder.h"

using brantel::NameOnlyIconProvider;
using brantel::testing::TempFolder;

// The file dialog's icons and type names come from the name, never the content.
class NameOnlyIconProviderTest : public QObject {
    Q_OBJECT

private slots:
    void typeComesFromTheNameAlone() {
        TempFolder folder;
        // Content that Qt's own provider recognises: proof that it reads files.
        const std::string pdfBytes = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n";
        // PDF bytes sit under a name without a suffix and plain words under a .pdf name, so a
        // provider going by content alone would fail both type checks below.
        brantel::testing::writeFile(folder.file("report"), pdfBytes);
        brantel::testing::writeFile(folder.file("notes.pdf"), "plain words, not a PDF\n");
        const QFileInfo unnamed(QString::fromStdString(folder.file("report")));
        const QFileInfo named(QString::fromStdString(folder.file("notes.pdf")));
        QCOMPARE(QFileIconProvider().type(unnamed), QString("PDF document"));  // Qt looked inside

        const NameOnlyIconProvider provider;
        QVERIFY(provider.type(unnamed) != QString("PDF document"));
        QCOMPARE(provider.type(named), QString("PDF document"));
        QVERIFY(!provider.icon(unnamed).isNull());
        QVERIFY(!provider.icon(named).isNull());
    }

    void otherEntriesAsQtNamesThem() {
        TempFolder folder;
        const std::string fifo = folder.file("pipe.col");
        // Opening a pipe for reading normally blocks until a writer appears, so a provider that
        // looked inside this entry could hang the test.
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        const NameOnlyIconProvider provider;
        const QFileIconProvider qt;
        for (const std::string& path : {folder.path(), fifo, std::string("/")}) {
            const QFileInfo info(QString::fromStdString(path));
            QCOMPARE(provider.type(info), qt.type(info));
            QVERIFY(!provider.icon(info).isNull());
        }
    }
};

QTEST_MAIN(NameOnlyIconProviderTest)
#include "NameOnlyIconProviderTest.moc"
