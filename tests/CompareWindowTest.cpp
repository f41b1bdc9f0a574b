// The comparison in the window: the View menu item, the findings window in
// either language, and double-clicks that select the finding's report line.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTreeWidget>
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

RecordSpec Named(const std::string& name) {
    RecordSpec r = testing::barrierRecord();
    r.name = name;
    return r;
}

QStringList Rows(const QTreeWidget& list) {
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        rows << item->text(0);
        for (int k = 0; k < item->childCount(); ++k) rows << "  " + item->child(k)->text(0);
    }
    return rows;
}

// The selected text of the report, which must be whole lines.
QString Selected(const TForm1& form) {
    const ReportText& report = form.session.report;
    return QString::fromStdString(
        std::string(report.WholeText().substr(report.SelectionStart(), report.SelectionLength())));
}

}  // namespace

class CompareWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> folder;
    FakeDialogs dialogs;
    std::string older, newer;

    std::unique_ptr<TForm1> makeForm(std::vector<std::string> arguments) {
        auto form = std::make_unique<TForm1>(
            dialogs, SettingsPlace{folder->file("config/Mirelok.ini"), "/opt/brantel/bin/"}, std::move(arguments));
        form->setPumpInterval(0);
        return form;
    }
    // Compares `other` with the loaded file through the menu.
    CompareWindow* compareWith(TForm1& form, const std::string& other) {
        dialogs.openAnswers.push_back(QString::fromStdString(other));
        form.m5_3->trigger();
        const auto windows = form.findChildren<CompareWindow*>();
        return windows.isEmpty() ? nullptr : windows.last();
    }
    void doubleClick(CompareWindow& window, QTreeWidgetItem* item) {
        window.list->scrollToItem(item);
        const QPoint at = window.list->visualItemRect(item).center();
        // The view reports a double-click only on the row the press before it hit.
        QTest::mouseClick(window.list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(window.list->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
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
        form->English1->trigger();
        QCOMPARE(form->m5->title(), QString("&View"));
        QCOMPARE(form->m5_3->text(), QString("&Compare with..."));
    }

    void findingsInTheLanguageOfTheMoment_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("German") << false << "Vergleich mit %1"
                                << QStringList{"Ge\u00e4ndert: 'b' (#2 -> #2)", "  Vertex 1: 1 0 0 -> 1 0 0.5",
                                               "Entfernt: 'X' (#3)", "Hinzugef\u00fcgt: 'c' (#3)"};
        QTest::newRow("English") << true << "Comparison with %1"
                                 << QStringList{"Changed: 'b' (#2 -> #2)", "  vertex 1: 1 0 0 -> 1 0 0.5",
                                                "Removed: 'X' (#3)", "Added: 'c' (#3)"};
    }
    void findingsInTheLanguageOfTheMoment() {
        QFETCH(bool, english);
        QFETCH(QString, title);
        QFETCH(QStringList, rows);
        auto form = makeForm({newer});
        if (english) form->English1->trigger();
        CompareWindow* window = compareWith(*form, older);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowModality(), Qt::NonModal);
        QCOMPARE(dialogs.lastOpenState.filter, form->open.filter);
        QCOMPARE(window->windowTitle(), title.arg(QString::fromStdString(older)));
        QCOMPARE(Rows(*window->list), rows);
        // A later language switch leaves the list as it is.
        form->SetLanguage(english ? 0 : 1);
        QCOMPARE(Rows(*window->list), rows);
    }

    void doubleClickSelectsTheFindingsLine() {
        auto form = makeForm({newer});
        form->show();
        CompareWindow* window = compareWith(*form, older);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTreeWidgetItem* changed = window->list->topLevelItem(0);
        doubleClick(*window, changed->child(0));
        QCOMPARE(Selected(*form), QString("V 001:  1.000000;  0.000000;  0.500000"));
        doubleClick(*window, changed);
        QCOMPARE(Selected(*form), QString("2. COLL (184 + 8 Byte)"));
        doubleClick(*window, window->list->topLevelItem(2));  // added: in the loaded file
        QCOMPARE(Selected(*form), QString("3. COLL (184 + 8 Byte)"));
        const std::uint64_t caret = form->session.report.SelectionStart();
        doubleClick(*window, window->list->topLevelItem(1));  // removed: not in the loaded file
        QCOMPARE(form->session.report.SelectionStart(), caret);

        // With the vertices hidden the element has no line: its record's header it is.
        form->m3_1->trigger();
        form->LoadCollisionFile(false);
        doubleClick(*window, changed->child(0));
        QCOMPARE(Selected(*form), QString("2. COLL (184 + 8 Byte)"));
        // Another file loaded since: the places are not its places.
        form->session.report.SetSelectionStart(0);
        dialogs.openAnswers.push_back(QString::fromStdString(older));
        form->m1_1->trigger();
        doubleClick(*window, changed);
        QCOMPARE(form->session.report.SelectionLength(), std::uint64_t{0});
    }

    void sameFileAndTroubles() {
        auto empty = makeForm({});
        empty->English1->trigger();
        empty->m5_3->trigger();
        QCOMPARE(dialogs.informations, QStringList{"No collision file is loaded!"});
        QCOMPARE(dialogs.openCalls, 0);

        auto form = makeForm({newer});
        form->English1->trigger();
        CompareWindow* same = compareWith(*form, newer);
        QVERIFY(same);
        QCOMPARE(Rows(*same->list), QStringList{"No differences."});

        dialogs.openAnswers.push_back(std::nullopt);
        form->m5_3->trigger();
        QCOMPARE(form->findChildren<CompareWindow*>().size(), 1);

        const std::string gone = folder->file("gone.col");
        dialogs.openAnswers.push_back(QString::fromStdString(gone));
        form->m5_3->trigger();
        QCOMPARE(form->findChildren<CompareWindow*>().size(), 1);
        QCOMPARE(dialogs.errors, QStringList{QString::fromStdString("Cannot open file " + gone + ".")});
    }
};

QTEST_MAIN(CompareWindowTest)
#include "CompareWindowTest.moc"
