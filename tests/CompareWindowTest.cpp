// The comparison in the window: the View menu item, the findings list in the
// language of the moment, and jumps that select the finding's report line.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QLabel>
#include <QScreen>
#include <QTableView>
#include <memory>

#include "ui/main/BrantelU.h"
#include "ui/main/CompareWindow.h"
#include "support/CollisionFileBuilder.h"
#include "support/FakeDialogs.h"
#include "support/TempFolder.h"

using namespace brantel;
using brantel::testing::FakeDialogs;
using brantel::testing::RecordSpec;
using brantel::testing::TempFolder;

namespace {

// All records share the same content, so only the name tells them apart until a test edits one.
RecordSpec Named(const std::string& name) {
    RecordSpec r = testing::barrierRecord();
    r.name = name;
    return r;
}

// The rows as shown, cells joined by " | ".
QStringList Rows(const CompareWindow& window) {
    // Reads through the view's model, so the rows come in the order the user sees. An empty last
    // cell still leaves its separator, which is why a removed record's row ends in " | ".
    const QAbstractItemModel& model = *window.findChild<QTableView*>("table")->model();
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c) cells << model.index(r, c).data().toString();
        rows << cells.join(" | ");
    }
    return rows;
}

// The selected text of the report, which must be whole lines.
QString Selected(const TForm1& form) {
    // Cuts the selection out of the whole report text, so a jump that selected too little or too
    // much shows as a different string.
    const ReportText& report = form.session.report;
    return QString::fromStdString(
        std::string(report.WholeText().substr(report.SelectionStart(), report.SelectionLength())));
}

}  // namespace

class CompareWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> folder;
    // Must outlive the forms, which are handed this object. Tests queue the answers of the file
    // dialog here and read back what was asked.
    FakeDialogs dialogs;
    std::string older, newer;

    // Starts the main window with the given command-line arguments; a file among them is the
    // loaded one. The settings path lies in the test's own folder, so a language switch cannot
    // carry over to another test.
    std::unique_ptr<TForm1> makeForm(std::vector<std::string> arguments) {
        auto form = std::make_unique<TForm1>(
            dialogs, SettingsPlace{folder->file("config/Mirelok.ini"), "/opt/brantel/bin/"}, std::move(arguments));
        form->setPumpInterval(0);
        return form;
    }
    // Compares `other` with the loaded file through the menu and waits for the list.
    CompareWindow* compareWith(TForm1& form, const std::string& other) {
        // The answer has to be queued before the trigger, because the file dialog is asked while
        // the action runs.
        dialogs.openAnswers.push_back(QString::fromStdString(other));
        form.m5_3->trigger();
        CompareWindow* window = form.compareWindow;
        if (!window || !QTest::qWaitFor([&] { return !window->isRunning(); }, 10000)) return nullptr;
        // Lets events still queued at the end of the comparison reach the list before a test reads
        // it.
        QApplication::processEvents();
        return window;
    }
    void doubleClick(CompareWindow& window, int row) {
        QTableView* view = window.findChild<QTableView*>("table");
        const QModelIndex index = view->model()->index(row, 1);
        // A row outside the visible part has no place to click on, so it is brought into view
        // before its rectangle is taken.
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        // The view reports a double-click only on the row the press before it hit.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    // Qt Test runs this before each test function. The pair gives one finding of each kind: "b"
    // changed, "X" removed and "c" added, in the rows 0, 1 and 2 of the list.
    void init() {
        folder = std::make_unique<TempFolder>();
        dialogs = FakeDialogs();
        older = folder->file("old.col");
        newer = folder->file("new.col");
        RecordSpec changed = Named("b");
        changed.vertices[1].z = 0.5f;
        testing::writeFile(older, testing::encodeRecords({Named("a"), Named("b"), Named("X")}));
        testing::writeFile(newer, testing::encodeRecords({Named("a"), changed, Named("c")}));
    }
    // The forms are local to the test functions and thus already gone when their folder is deleted
    // here.
    void cleanup() { folder.reset(); }

    void viewMenuStandsAfterTheOptionsMenu() {
        auto form = makeForm({});
        const QList<QAction*> menus = form->menuBar()->actions();
        QCOMPARE(menus.size(), 5);
        QCOMPARE(menus[2]->menu(), form->m3);
        QCOMPARE(menus[3]->menu(), form->m5);
        QCOMPARE(menus[4]->menu(), form->m4);
        QCOMPARE(form->m5->objectName(), QString("m5"));
        QCOMPARE(form->m5_3->objectName(), QString("m5_3"));
        QCOMPARE(form->m5->title(), QString("&Ansicht"));
        QCOMPARE(form->m5_3->text(), QString("&Vergleichen mit..."));
        // The texts have to change in the menu that already exists, since the form is not built
        // again.
        form->English1->trigger();
        QCOMPARE(form->m5->title(), QString("&View"));
        QCOMPARE(form->m5_3->text(), QString("C&ompare with..."));
    }

    // The list, its title and its headers follow the language switch at once.
    void findingsInTheLanguageOfTheMoment() {
        auto form = makeForm({newer});
        CompareWindow* window = compareWith(*form, older);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowModality(), Qt::NonModal);
        QCOMPARE(dialogs.lastOpenState.filter, QString("Kollisionsdateien|*.col|Alle Dateien|*.*"));
        const QTableView* view = window->findChild<QTableView*>("table");
        // Reads the headers afresh on each call, so the same lambda serves both languages.
        const auto headers = [&] {
            QStringList texts;
            for (int c = 0; c < view->model()->columnCount(); ++c) texts << view->model()->headerData(c, Qt::Horizontal).toString();
            return texts;
        };
        const QString other = QString::fromStdString(older);
        struct Expected {
            QString title;
            QStringList headers, rows;
            QString status;
        };
        const Expected german{"Vergleich mit " + other,
                              {"Art", "Objekt", "Index alt -> neu", "\u00c4nderung"},
                              {"Ge\u00e4ndert | 'b' | #2 -> #2 | Vertex 1: 1 0 0 -> 1 0 0.5",
                               "Entfernt | 'X' | #3 | ", "Hinzugef\u00fcgt | 'c' | #3 | "},
                              "3 Zeilen"};
        const Expected english{"Comparison with " + other,
                               {"Kind", "Object", "Index old -> new", "What changed"},
                               {"Changed | 'b' | #2 -> #2 | vertex 1: 1 0 0 -> 1 0 0.5", "Removed | 'X' | #3 | ",
                                "Added | 'c' | #3 | "},
                               "3 rows"};
        for (const auto& [language, expected] : {std::pair{0, german}, std::pair{1, english}}) {
            // The open window has to translate itself; no second comparison is started between the
            // languages.
            form->SetLanguage(language);
            QCOMPARE(window->windowTitle(), expected.title);
            QCOMPARE(headers(), expected.headers);
            QCOMPARE(Rows(*window), expected.rows);
            QCOMPARE(window->findChild<QLabel*>("status")->text(), expected.status);
        }
        // Copy gives the lines of the command line.
        QTableView* table = window->findChild<QTableView*>("table");
        table->selectAll();
        // Each row gives one line with a line break at its end, the last one included.
        QCOMPARE(window->selectedLines(), QString("~ 'b' (#2 -> #2): vertex 1: 1 0 0 -> 1 0 0.5\n- 'X' (#3)\n+ 'c' (#3)\n"));
    }

    // Every changed element has a row of its own: none is hidden behind "and N more".
    void everyFindingIsReachable() {
        RecordSpec many = Named("b");
        RecordSpec manyChanged = many;
        // Adds the vertices 3 to 16 behind the record's own three. The added ones differ only in
        // z, which is 1 on the old side and 2 to 15 on the new one; the counts are equal, so there
        // are 14 findings and no others.
        for (int i = 0; i < 14; ++i) {
            many.vertices.push_back({1, 1, 1});
            manyChanged.vertices.push_back({1, 1, static_cast<float>(i + 2)});
        }
        testing::writeFile(older, testing::encodeRecords({many}));
        testing::writeFile(newer, testing::encodeRecords({manyChanged}));
        auto form = makeForm({newer});
        form->SetLanguage(1);
        CompareWindow* window = compareWith(*form, older);
        QVERIFY(window);
        const QStringList rows = Rows(*window);
        QCOMPARE(rows.size(), 14);
        for (int i = 0; i < 14; ++i) QVERIFY2(rows[i].contains(QString("vertex %1:").arg(i + 3)), qPrintable(rows[i]));
        QVERIFY(!rows.join("\n").contains("more"));
        // The last one leads to its line too.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Row 13 is vertex 16, whose z is 13 + 2 = 15 in the loaded file.
        doubleClick(*window, 13);
        QCOMPARE(Selected(*form), QString("V 016:  1.000000;  1.000000;  15.000000"));
    }

    void doubleClickSelectsTheFindingsLine() {
        auto form = makeForm({newer});
        form->show();
        CompareWindow* window = compareWith(*form, older);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        doubleClick(*window, 0);  // the changed vertex
        // The line shows the values of the loaded file, so z is the new 0.5.
        QCOMPARE(Selected(*form), QString("V 001:  1.000000;  0.000000;  0.500000"));
        doubleClick(*window, 2);  // added: in the loaded file
        QCOMPARE(Selected(*form), QString("3. COLL (184 + 8 Byte)"));
        const std::uint64_t caret = form->session.report.SelectionStart();
        doubleClick(*window, 1);  // removed: not in the loaded file
        // The removed record exists only in the other file, so the earlier selection must stay
        // where it was.
        QCOMPARE(form->session.report.SelectionStart(), caret);

        // With the vertices hidden the element has no line: its record's header it is.
        form->m3_1->trigger();
        // The switch takes effect on the report when it is built again, so the file is loaded once
        // more; the findings list stays valid because it is still the same file.
        form->LoadCollisionFile(false);
        doubleClick(*window, 0);
        QCOMPARE(Selected(*form), QString("2. COLL (184 + 8 Byte)"));
        // Another file loaded since: the places are not its places.
        form->session.report.SetSelectionStart(0);
        dialogs.openAnswers.push_back(QString::fromStdString(older));
        form->m1_1->trigger();
        doubleClick(*window, 0);
        QCOMPARE(form->session.report.SelectionLength(), std::uint64_t{0});
    }

    // The window opens over the middle of the main window; the file dialog
    // starts beside the loaded file and says what it is for.
    void opensCentredAndAsksBesideTheLoadedFile() {
        auto form = makeForm({newer});
        form->SetLanguage(1);
        form->move(40, 60);
        form->resize(700, 500);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        CompareWindow* window = compareWith(*form, older);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(dialogs.lastOpenState.folder, QString::fromStdString(folder->path()));
        QCOMPARE(dialogs.lastOpenState.title, QString("Choose a collision file to compare with"));
        const QPoint offset = window->frameGeometry().center() - form->frameGeometry().center();
        // Centres are whole pixels, so halving odd sizes can shift them slightly; two pixels in
        // all are allowed.
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QString("%1, %2").arg(offset.x()).arg(offset.y())));
    }

    void sameFileAndTroubles() {
        auto form = makeForm({newer});
        form->English1->trigger();
        CompareWindow* same = compareWith(*form, newer);
        QVERIFY(same);
        QCOMPARE(Rows(*same), QStringList{});
        QCOMPARE(same->findChild<QLabel*>("status")->text(), QString("0 rows \u2013 No differences."));

        // No value stands for a cancelled dialog, which must not open a second window.
        dialogs.openAnswers.push_back(std::nullopt);
        form->m5_3->trigger();
        QCOMPARE(form->findChildren<CompareWindow*>().size(), 1);

        const std::string gone = folder->file("gone.col");
        // The returned window is ignored: after a failed comparison the form may still point to
        // the earlier one. What counts is that no window was added and that exactly one error was
        // shown.
        compareWith(*form, gone);
        QCOMPARE(form->findChildren<CompareWindow*>().size(), 1);
        QCOMPARE(dialogs.errors, QStringList{QString::fromStdString("Cannot open file " + gone + ".")});
    }
};

QTEST_MAIN(CompareWindowTest)
#include "CompareWindowTest.moc"
