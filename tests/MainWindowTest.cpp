/*
 * Drives the program's main window through Qt Test, with a fake in place of the message and file
 * boxes. A test queues the answers the fake will give, triggers a menu action or closes the
 * window, and then reads the report, the window state and what the fake recorded. Loads run inside
 * the triggering call and process events on the way, so a zero-delay timer queued beforehand acts
 * in the middle of a load. Files and settings live in a temporary folder renewed for every test,
 * while the last test drives the progress display without a window.
 */
#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>


#include "ui/common/Windows1252.h"
#include "ui/main/BrantelU.h"
#include "ui/main/WindowLoadHost.h"
#include "ui/report/ReportView.h"
#include "support/CollisionFileBuilder.h"
#include "support/FakeDialogs.h"
#include "support/SyntheticCollisionFile.h"
#include "support/TestLoadHost.h"
#include "support/TempFolder.h"

using namespace brantel;
using brantel::testing::FakeDialogs;
using brantel::testing::TempFolder;

namespace {

// The index counts from zero. The text is copied into a string of its own, so it stays valid when
// the report changes later.
std::string line(const TForm1& form, std::size_t i) { return std::string(form.session.report.lineText(i)); }

}  // namespace

// Qt Test runs the private slots as tests, calling init before and cleanup after each one, and
// again for each row of a slot whose name has a _data partner. The helpers above the slots are not
// run as tests.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> folder;
    // The window works on this very object: tests queue answers after building the form and read
    // the counts through this member. It therefore has to outlive the form, which holds because
    // each form is a local of its test.
    FakeDialogs dialogs;
    // Path of a collision file with one record, written anew by init. Some tests overwrite it with
    // more records before they load it.
    std::string barrier;

    // The settings file lies in a config folder that init does not create, so a test starts
    // without settings unless it calls writeSettings. The second path ends in a slash, which the
    // window drops when it takes the folder over for its dialogs.
    SettingsPlace place() const { return {folder->file("config/Mirelok.ini"), "/opt/brantel/bin/"}; }
    // A file named in the arguments is loaded inside the constructor, before the pump interval is
    // set. The interval of 0 thus affects later loads, and makes even a load of two records
    // process events, as the tests that interfere with a running load need.
    std::unique_ptr<TForm1> makeForm(std::vector<std::string> arguments = {}) {
        auto form = std::make_unique<TForm1>(dialogs, place(), std::move(arguments));
        form->setPumpInterval(0);
        return form;
    }
    // Has to run before makeForm, because the constructor may already load a file and write its
    // report in the stored language.
    void writeSettings(const std::string& text) {
        std::filesystem::create_directories(folder->file("config"));
        testing::writeFile(folder->file("config/Mirelok.ini"), text);
    }
    // Returns the file's content unparsed, so comparisons cover line ends, section order and
    // foreign entries too.
    std::string settingsText() const { return testing::readFile(folder->file("config/Mirelok.ini")); }

private slots:
    void init() {
        folder = std::make_unique<TempFolder>();
        // Assigning a fresh object drops answers left in the queues and sets the recorded calls
        // and messages back, so counts start at zero in each test and data row.
        dialogs = FakeDialogs();
        barrier = folder->file("barrier.col");
        testing::writeFile(barrier, testing::encodeRecords({testing::barrierRecord()}));
    }
    // Runs after a failed test as well. By then the test function has returned and its form is
    // gone, so nothing still uses the folder.
    void cleanup() { folder.reset(); }

    void startsEmptyWithoutArguments() {
        auto form = makeForm();
        QCOMPARE(form->windowTitle(), QString("Brantel 1.0"));
        QCOMPARE(form->session.report.LineCount(), std::size_t{0});
        QCOMPARE(form->open.folder, QString("/opt/brantel/bin"));  // the program's folder, as a dialog holds it
        QCOMPARE(form->save.folder, QString("/opt/brantel/bin"));
        QVERIFY(form->CurrentFile.empty());
    }

    void firstExistingArgumentIsLoadedBeforeTheWindowShows() {
        const std::string second = folder->file("second.col");
        testing::writeFile(second, "");
        std::filesystem::create_directories(folder->file("dir.col"));
        // The first two arguments are passed over, one because it does not exist and the other
        // because it is a directory. The barrier file is the first regular file, and the one after
        // it is ignored.
        auto form = makeForm({folder->file("missing.col"), folder->file("dir.col"), barrier, second});
        QVERIFY(!form->isVisible());
        QCOMPARE(form->CurrentFile, barrier);
        QCOMPARE(form->windowTitle(), QString("barrier.col - Brantel 1.0"));
        QCOMPARE(line(*form, 0), barrier);
        QCOMPARE(line(*form, 2), std::string("1 Kollisionsobjekt(e)"));  // German: no settings yet
        QCOMPARE(line(*form, 7), std::string("Name: barrier"));
        QCOMPARE(form->session.report.LineCount(), std::size_t{28});
        // After a load the caret and the view stand at the top, although the report was built by
        // adding lines at its end.
        QCOMPARE(form->session.report.SelectionStart(), std::uint64_t{0});
        QCOMPARE(form->Memo1->firstVisibleLine(), std::size_t{0});
        // The progress is counted in bytes: the single record takes 192, and the position has to
        // reach that same number at the end.
        QCOMPARE(form->progressMaximum(), std::uint64_t{192});
        QCOMPARE(form->progressPosition(), std::uint64_t{192});
        QCOMPARE(form->prg->value(), form->prg->maximum());
        QCOMPARE(form->open.folder, QString::fromStdString(folder->path()));
        QCOMPARE(dialogs.openCalls, 0);
    }

    void startupLoadAfterShowRunsInTheShownWindow() {
        // Built without makeForm, which leaves the startup mode at its default and so would load
        // before the window is shown.
        auto form = std::make_unique<TForm1>(dialogs, place(), std::vector<std::string>{barrier},
                                             TForm1::StartupLoad::AfterShow);
        form->setPumpInterval(0);
        // The name is taken over at construction although the load itself waits for the window.
        QCOMPARE(form->CurrentFile, barrier);
        QCOMPARE(form->session.report.LineCount(), std::size_t{0});  // nothing loaded yet
        bool sawLoadInShownWindow = false;
        // Queues itself again with zero delay until it finds a load running. That can succeed only
        // because the load processes events; one that blocked the event loop would be over before
        // the probe ran again.
        std::function<void()> probe = [&] {
            if (form->isLoading()) {
                sawLoadInShownWindow = form->isVisible() && form->prg->isVisible();
                return;
            }
            QTimer::singleShot(0, form.get(), probe);
        };
        QTimer::singleShot(0, form.get(), probe);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The load starts from the event loop some time after the window is shown, so the line
        // count is polled rather than read once.
        QTRY_COMPARE(form->session.report.LineCount(), std::size_t{28});
        QVERIFY(sawLoadInShownWindow);
        QCOMPARE(form->windowTitle(), QString("barrier.col - Brantel 1.0"));
        QCOMPARE(line(*form, 7), std::string("Name: barrier"));
        // Showing again loads nothing more.
        form->m2_1->trigger();
        // The report has just been emptied, so a second startup load would show as 28 lines again.
        form->hide();
        form->show();
        // Gives the event loop time to run a load that showing might have queued; without the wait
        // the check would pass too early.
        QTest::qWait(20);
        QCOMPARE(form->session.report.LineCount(), std::size_t{0});
    }

    void reportViewScrollsSidewaysAfterALoadBeforeTheWindowShowed() {
        auto form = makeForm({barrier});
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Lets pending layout and resize events finish, since the scroll bar ranges depend on the
        // final size of the view.
        QCoreApplication::processEvents();
        // The box line is far wider than the window.
        QVERIFY(form->Memo1->horizontalScrollBar()->maximum() > 0);
        QVERIFY(form->Memo1->horizontalScrollBar()->isVisible());
        QVERIFY(form->Memo1->verticalScrollBar()->isVisible());
    }

    // Numbers outside the two languages go to the nearer one: 7 becomes 1, English, and -2 becomes
    // 0, German. Text that is no number, or no text, counts as German.
    void storedLanguageAppliesBeforeTheFirstLoad_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("countLine");
        QTest::addColumn<bool>("english");
        QTest::newRow("1") << "1" << "1 collision object(s)" << true;
        QTest::newRow("7") << "7" << "1 collision object(s)" << true;
        QTest::newRow("-2") << "-2" << "1 Kollisionsobjekt(e)" << false;
        QTest::newRow("abc") << "abc" << "1 Kollisionsobjekt(e)" << false;
        QTest::newRow("empty") << "" << "1 Kollisionsobjekt(e)" << false;
    }
    void storedLanguageAppliesBeforeTheFirstLoad() {
        QFETCH(QString, stored);
        QFETCH(QString, countLine);
        QFETCH(bool, english);
        writeSettings("[LANGUAGE]\r\nlang=" + stored.toStdString() + "\r\n");
        // The load happens within this call, so the count line comes out in the stored language
        // only if the settings were read before it.
        auto form = makeForm({barrier});
        QCOMPARE(QString::fromStdString(line(*form, 2)), countLine);
        QCOMPARE(form->LanguageIndex, english ? 1 : 0);
        QCOMPARE(form->English1->isChecked(), english);
        QCOMPARE(form->Deutsch1->isChecked(), !english);
    }

    void captionsInBothLanguages() {
        auto form = makeForm();
        QCOMPARE(form->m1->title(), QString("&Datei"));
        QCOMPARE(form->m2_1->text(), QString::fromUtf8("Ausgabetext &löschen"));
        // The language menu carries its title in the other language: Language while the window is
        // German, Sprache while it is English.
        QCOMPARE(form->m3_3->title(), QString("&Language"));
        QCOMPARE(form->m3_5->text(), QString::fromUtf8("&Oberflächenzusammenfassung"));
        form->English1->trigger();
        QCOMPARE(form->LanguageIndex, 1);
        QCOMPARE(form->m1->title(), QString("&File"));
        QCOMPARE(form->m1_1->text(), QString("&Load Collision File"));
        QCOMPARE(form->m3_3->title(), QString("&Sprache"));
        QVERIFY(form->open.filter.startsWith("Collision files|*.col|All files|*.*|3D models|"));
        QCOMPARE(form->save.filter, QString("Text files|*.txt|All files|*.*"));
        QVERIFY(form->English1->isChecked());
        QVERIFY(!form->Deutsch1->isChecked());
        QCOMPARE(form->Deutsch1->text(), QString("&Deutsch"));
        // An index out of range is brought to the nearest valid one, so 5 leaves English in place
        // and -1 selects German.
        form->SetLanguage(5);
        QCOMPARE(form->LanguageIndex, 1);
        form->SetLanguage(-1);
        QCOMPARE(form->LanguageIndex, 0);
        QCOMPARE(form->windowTitle(), QString("Brantel 1.0"));
    }

    void shortcutsAndCheckMarks() {
        auto form = makeForm();
        QCOMPARE(form->m1_1->shortcut(), QKeySequence("Ctrl+L"));
        QCOMPARE(form->m1_2->shortcut(), QKeySequence("Ctrl+S"));
        QCOMPARE(form->m1_3->shortcut(), QKeySequence("Ctrl+X"));
        QCOMPARE(form->m2_2->shortcut(), QKeySequence("Ctrl+F"));
        QCOMPARE(form->m2_3->shortcut(), QKeySequence("F3"));
        QVERIFY(form->m2_1->shortcut().isEmpty());
        QVERIFY(form->m3_1->isChecked() && form->m3_2->isChecked() && form->m3_4->isChecked());
        QVERIFY(!form->m3_5->isChecked());
        QVERIFY(form->m3_5->isEnabled());
        // The object name equals the member name, which lets an action be found by name and lets
        // menuOrderAndNames compare plain lists.
        QCOMPARE(form->findChild<QAction*>("m3_5"), form->m3_5);
    }

    void menuOrderAndNames() {
        auto form = makeForm();
        // An entry that opens a submenu is named by its menu, since the object name is set there.
        // Separators are actions too and appear under their own names.
        const auto names = [](const QList<QAction*>& actions) {
            QStringList out;
            for (const QAction* a : actions) out << (a->menu() ? a->menu()->objectName() : a->objectName());
            return out;
        };
        QCOMPARE(names(form->menuBar()->actions()), QStringList({"m1", "m2", "m3", "m5", "m4"}));
        QCOMPARE(names(form->m1->actions()), QStringList({"m1_1", "m1_2", "m1_4", "N1", "m1_3"}));
        QCOMPARE(names(form->m2->actions()), QStringList({"m2_1", "N3", "m2_2", "m2_3"}));
        QCOMPARE(names(form->m3->actions()), QStringList({"m3_3", "N2", "m3_1", "m3_2", "m3_4", "m3_5"}));
        QCOMPARE(names(form->m3_3->actions()), QStringList({"Deutsch1", "English1"}));
        QCOMPARE(names(form->m4->actions()), QStringList({"m4_1"}));
        QCOMPARE(names(form->m5->actions()), QStringList({"m5_1", "m5_2", "m5_3"}));
        for (QAction* s : {form->N1, form->N2, form->N3}) QVERIFY(s->isSeparator());
        // The language items exclude each other; the options do not.
        form->English1->trigger();
        QVERIFY(!form->Deutsch1->isChecked());
        // Triggering the item already chosen must not clear its mark; an exclusive group keeps one
        // item checked.
        form->English1->trigger();
        QVERIFY(form->English1->isChecked());
        QVERIFY(form->Deutsch1->actionGroup() && !form->m3_1->actionGroup());
        QCOMPARE(form->m4_1->text(), QString("&About"));
        QCOMPARE(form->m2_3->text(), QString("&Search Again"));
    }

    void contextMenuFollowsTheLanguageSwitch() {
        auto form = makeForm();
        const auto firstCaption = [&] {
            // The menu is built anew at each call and owned by the caller, so the caption shows
            // the language at that moment.
            const std::unique_ptr<QMenu> menu(form->Memo1->createContextMenu(nullptr));
            return menu->actions().at(0)->text();
        };
        QCOMPARE(firstCaption(), QString("&Kopieren"));
        form->English1->trigger();
        QCOMPARE(firstCaption(), QString("&Copy"));
        form->Deutsch1->trigger();
        QCOMPARE(firstCaption(), QString("&Kopieren"));
    }

    void summaryOptionIsEnabledOnlyWithTheOtherThree() {
        auto form = makeForm();
        // Checked first, so that the loop can tell losing the mark from merely being disabled.
        form->m3_5->trigger();
        QVERIFY(form->m3_5->isChecked());
        // Each of the three is switched off and on again by itself, which shows that a single
        // missing one is enough to disable the summary item.
        for (QAction* other : {form->m3_1, form->m3_2, form->m3_4}) {
            other->trigger();
            QVERIFY(!other->isChecked());
            QVERIFY(!form->m3_5->isEnabled());
            QVERIFY(form->m3_5->isChecked());  // keeps its mark while disabled
            other->trigger();
            QVERIFY(form->m3_5->isEnabled());
        }
    }

    void shortcutReachesTheMenuFromTheReportView() {
        auto form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->Memo1->setFocus();
        // An empty answer stands for a cancelled dialog, so the key press shows up in the call
        // count without starting a load.
        dialogs.openAnswers.push_back(std::nullopt);
        QTest::keyClick(form->Memo1, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(dialogs.openCalls, 1);
    }

    void cancelledOpenDialogChangesNothing() {
        auto form = makeForm({barrier});
        // A copy, because the comparison after the dialog needs the text as it was before and not
        // a view of the report.
        const std::string before(form->session.report.WholeText());
        dialogs.openAnswers.push_back(std::nullopt);
        form->m1_1->trigger();
        QCOMPARE(dialogs.openCalls, 1);
        QCOMPARE(std::string(form->session.report.WholeText()), before);
        QCOMPARE(form->windowTitle(), QString("barrier.col - Brantel 1.0"));
        QCOMPARE(form->CurrentFile, barrier);
        QCOMPARE(form->session.objects.ObjectsByName.size(), std::size_t{1});
    }

    void loadThroughTheOpenDialog() {
        auto form = makeForm();
        form->English1->trigger();
        dialogs.openAnswers.push_back(QString::fromStdString(barrier));
        form->m1_1->trigger();
        // The fake keeps the state it was called with, which proves that the filter reached the
        // dialog in the language chosen just before.
        QVERIFY(dialogs.lastOpenState.filter.startsWith("Collision files|*.col|All files|*.*|3D models|"));
        QCOMPARE(dialogs.lastOpenState.filterIndex, 0);
        QCOMPARE(form->CurrentFile, barrier);
        QCOMPARE(form->windowTitle(), QString("barrier.col - Brantel 1.0"));
        QCOMPARE(line(*form, 2), std::string("1 collision object(s)"));
        // Load is disabled while a load runs, as nestedLoadIsRefused checks, and has to be
        // available again afterwards.
        QVERIFY(form->m1_1->isEnabled());
    }

    void missingFileShowsTheErrorBox() {
        auto form = makeForm();
        const QString gone = QString::fromStdString(folder->file("gone.col"));
        dialogs.openAnswers.push_back(gone);
        form->m1_1->trigger();
        // The message is English although the window is still in German.
        QCOMPARE(dialogs.errors, QStringList{"Cannot open file " + gone + "."});
        // A file that cannot be opened still leaves three lines in the report.
        QCOMPARE(form->session.report.LineCount(), std::size_t{3});
    }

    void saveOutputText() {
        auto form = makeForm();
        form->English1->trigger();
        form->m1_2->trigger();  // empty report
        QCOMPARE(dialogs.informations, QStringList{"There is no output text!"});
        QCOMPARE(dialogs.saveCalls, 0);

        // These two lines make the report non-empty, yet saving still has to be declined because
        // they hold nothing but white space.
        form->session.report.AddLine("  ");
        form->session.report.AddLine("");
        form->m1_2->trigger();  // only blanks and line breaks
        // The fake collects messages over the whole test, so 2 means one more than after the first
        // attempt.
        QCOMPARE(dialogs.informations.size(), 2);
        QCOMPARE(dialogs.saveCalls, 0);

        dialogs.openAnswers.push_back(QString::fromStdString(barrier));
        form->m1_1->trigger();
        const std::string target = folder->file("report.txt");
        testing::writeFile(target, "previous content");
        dialogs.saveAnswers.push_back(QString::fromStdString(target));
        form->m1_2->trigger();
        // The old content of the target is replaced and the report is written byte for byte.
        QCOMPARE(testing::readFile(target), std::string(form->session.report.WholeText()));
        QCOMPARE(form->save.filter, QString("Text files|*.txt|All files|*.*"));

        const QString bad = QString::fromStdString(folder->file("no/such/dir/r.txt"));
        dialogs.saveAnswers.push_back(bad);
        form->m1_2->trigger();
        QCOMPARE(dialogs.errors, QStringList{"Cannot create file " + bad + "."});
        dialogs.saveAnswers.push_back(std::nullopt);  // cancelled: nothing written
        form->m1_2->trigger();
        // Still the one error from the missing directory: cancelling adds none.
        QCOMPARE(dialogs.errors.size(), 1);
    }

    // The records of the loaded file written again, whole, through the safe
    // replacement; the item waits for something to be loaded.
    void saveAsCollisionFile() {
        auto form = makeForm();
        form->English1->trigger();
        QCOMPARE(form->m1_4->text(), QString("Save as &collision file..."));
        QVERIFY(!form->m1_4->isEnabled());
        const std::string cut = folder->file("cut.col");
        const std::string whole = testing::readFile(barrier);
        // A complete record followed by one that lacks its last 3 bytes. With 192 bytes to a
        // record this makes a file of 381.
        testing::writeFile(cut, whole + whole.substr(0, whole.size() - 3));
        dialogs.openAnswers.push_back(QString::fromStdString(cut));
        form->m1_1->trigger();
        QVERIFY(form->m1_4->isEnabled());
        const std::string target = folder->file("saved.col");
        testing::writeFile(target, "previous content");
        dialogs.saveAnswers.push_back(QString::fromStdString(target));
        form->m1_4->trigger();
        QCOMPARE(testing::readFile(target), whole);  // the cut second record left out
        QCOMPARE(form->collisionSave.filter, QString("Collision files|*.col|All files|*.*"));
        QVERIFY(dialogs.errors.isEmpty());

        dialogs.saveAnswers.push_back(QString::fromStdString(cut));  // the loaded file itself
        form->m1_4->trigger();
        // Writing over the file that is loaded is refused with an error, and the size checked next
        // shows that it kept its 381 bytes instead of shrinking to the one complete record.
        QCOMPARE(dialogs.errors.size(), 1);
        QCOMPARE(testing::readFile(cut).size(), 2 * whole.size() - 3);

        form->m2_1->trigger();  // the report cleared: nothing shown to save
        QVERIFY(!form->m1_4->isEnabled());
    }

    void deleteOutputText() {
        auto form = makeForm({barrier});
        // Values that differ from the defaults, so that a reset can be seen. Clearing resets the
        // text and the position but keeps the choice to search in names.
        form->session.search.SearchText = "x";
        form->session.search.SearchPos = 9;
        form->session.search.SearchInNames = true;
        form->m2_1->trigger();
        QCOMPARE(form->session.report.WholeText(), std::string_view());
        QVERIFY(form->session.objects.ObjectsByName.empty());
        QVERIFY(form->session.objects.ObjectsInFileOrder.empty());
        QVERIFY(form->session.search.SearchText.empty());
        QCOMPARE(form->session.search.SearchPos, std::int64_t{0});
        QVERIFY(form->session.search.SearchInNames);
        // Clearing empties the report and the objects, but the window goes on naming the file
        // loaded last.
        QCOMPARE(form->CurrentFile, barrier);
        QCOMPARE(form->windowTitle(), QString("barrier.col - Brantel 1.0"));
    }

    void aboutText() {
        auto form = makeForm();
        form->m4_1->trigger();
        QCOMPARE(dialogs.informations.size(), 1);
        const QStringList lines = dialogs.informations[0].split("\r\n");
        // Checked before the single lines are read: a failed comparison leaves the test, so the
        // indexes below stay within the list.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QString("Brantel"));
        QCOMPARE(lines[1], QString("Version 1.0"));
        QCOMPARE(lines[2], QString("01. 09. 2002"));
        QCOMPARE(lines[3], QString());
        QVERIFY(lines[4].contains("Brantel"));
    }

    void closingStoresTheSettings_data() {
        QTest::addColumn<QString>("storedFolder");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QString>("written");
        QTest::newRow("stored folder loses its slash") << "/home/u/work/" << false << "/home/u/work";
        QTest::newRow("stored folder without slash") << "/home/u/work" << false << "/home/u/work";
        QTest::newRow("root folder stays") << "/" << false << "/";
        // The expected folder is left empty here, because the temporary folder is known only when
        // the test runs and is filled in there.
        QTest::newRow("file's folder with slash") << "/home/u/work/" << true << "";
    }
    void closingStoresTheSettings() {
        QFETCH(QString, storedFolder);
        QFETCH(bool, withFile);
        QFETCH(QString, written);
        // The comment and the foreign section have to survive unchanged; only the two values the
        // program owns may be rewritten, each in its place.
        writeSettings("; kept\r\n[Other]\r\nkey=value\r\n\r\n[PATHS]\r\nBrantel=" + storedFolder.toStdString() +
                      "\r\n[LANGUAGE]\r\nlang=0\r\n");
        auto form = withFile ? makeForm({barrier}) : makeForm();
        // A folder taken from a loaded file is stored with its final slash, unlike one read from
        // the settings, which loses it unless it is the root.
        if (withFile) written = QString::fromStdString(folder->path() + "/");
        form->English1->trigger();
        QVERIFY(form->close());
        QCOMPARE(QString::fromStdString(settingsText()),
                 "; kept\r\n[Other]\r\nkey=value\r\n\r\n[PATHS]\r\nBrantel=" + written +
                     "\r\n[LANGUAGE]\r\nlang=1\r\n");
    }

    void newSettingsFileAtClose() {
        auto form = makeForm();
        form->m1_3->trigger();  // Exit
        // A new file gets the language section first, and the program's folder is stored when no
        // file was loaded. The missing config folder is created on the way.
        QCOMPARE(settingsText(), std::string("[LANGUAGE]\r\nlang=0\r\n[PATHS]\r\nBrantel=/opt/brantel/bin\r\n"));
    }

    void failedSettingsWriteKeepsTheWindowOpen() {
        // The settings folder is a file: nothing can be written below it.
        testing::writeFile(folder->file("config"), "in the way");
        auto form = makeForm();
        form->show();
        // The close is rejected as long as the settings cannot be stored, so the user learns of
        // the loss while the window is still there.
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(dialogs.errors, QStringList{"Unable to write to Mirelok.ini."});
        std::filesystem::remove(folder->file("config"));
        // With the obstacle gone the next attempt writes the file and closes, so a failed close
        // leaves no lasting state behind.
        QVERIFY(form->close());
    }

    void nestedLoadIsRefused() {
        testing::RecordSpec second = testing::barrierRecord();
        second.name = "second";
        testing::writeFile(barrier, testing::encodeRecords({testing::barrierRecord(), second}));
        auto form = makeForm();
        // One answer is enough, since only the outer load may reach the dialog.
        dialogs.openAnswers.push_back(QString::fromStdString(barrier));
        int pumpsSeen = 0;
        // Starts as true, so the check below fails if the timer's code did not run during the
        // load.
        bool loadEnabledDuringLoad = true;
        // Runs at the load's first pump, as a Ctrl+L pressed mid-load would.
        QTimer::singleShot(0, form.get(), [&] {
            ++pumpsSeen;
            loadEnabledDuringLoad = form->m1_1->isEnabled();
            form->m1_1->trigger();
        });
        // Returns only when the load has ended, which is why the timer had to be queued before it.
        form->m1_1->trigger();
        QCOMPARE(pumpsSeen, 1);
        QVERIFY(!loadEnabledDuringLoad);
        QCOMPARE(dialogs.openCalls, 1);  // the second Load did not even ask
        QCOMPARE(line(*form, 2), std::string("2 Kollisionsobjekt(e)"));
    }

    void closingDuringALoadStopsIt() {
        std::vector<testing::RecordSpec> records(50, testing::barrierRecord());
        testing::writeFile(barrier, testing::encodeRecords(records));
        auto form = makeForm();
        form->show();
        dialogs.openAnswers.push_back(QString::fromStdString(barrier));
        // Fires while the load processes events, so the window is closed from within the call that
        // is still loading.
        QTimer::singleShot(0, form.get(), [&] { form->close(); });
        form->m1_1->trigger();
        QVERIFY(!form->isVisible());
        QVERIFY(!form->isLoading());
        // Closing in the middle of a load stores the settings like any other close.
        QVERIFY(std::filesystem::exists(folder->file("config/Mirelok.ini")));
        // Stopped after the record during which the window closed.
        QVERIFY(line(*form, 2) != "50 Kollisionsobjekt(e)");
    }

    void aLargeFileLoadsOnSeveralThreadsAsOnOne() {
        // Large enough for the window to share the records among threads.
        bench::SyntheticRecords generator(5);
        std::vector<testing::RecordSpec> records;
        std::size_t bytes = 0;
        // Adds records until they reach at least 5 MiB, that is 5,242,880 bytes; the sum is also
        // the final progress position expected below.
        while (bytes < (std::size_t{5} << 20)) {
            records.push_back(generator.next(60'000));
            bytes += testing::recordLength(records.back());
        }
        records[records.size() / 2].unknownValue = 9;  // a warning box halfway
        testing::writeFile(barrier, testing::encodeRecords(records));
        auto form = makeForm();
        form->show();
        dialogs.openAnswers.push_back(QString::fromStdString(barrier));
        form->m1_1->trigger();

        // The same file is loaded a second time without a window and on one thread, and its result
        // is the reference for the window's load.
        testing::TestLoadHost host;
        // The options as at program start: no settings file.
        host.language = static_cast<int>(form->LanguageIndex);
        const std::string point = encodeWindows1252(QLocale::system().decimalPoint());
        // The report prints numbers with the system's decimal sign. The host takes a single
        // character, so a sign that does not encode to exactly one byte is replaced by a point.
        host.separator = point.size() == 1 ? point[0] : '.';
        Session alone;
        LoadThreading oneThread;
        oneThread.threads = 1;
        const LoadResult result = LoadCollisionFile(alone, barrier, barrier, host, oneThread);
        QCOMPARE(result.records, static_cast<std::int32_t>(records.size()));
        QVERIFY(form->session.report.WholeText() == alone.report.WholeText());
        QCOMPARE(form->session.objects.ObjectsInFileOrder.size(), records.size());
        // The line number stored with each object has to match as well; equal report text alone
        // would not reveal a wrong one.
        for (std::size_t i = 0; i < records.size(); ++i) {
            QCOMPARE(std::int64_t{form->session.objects.ObjectsInFileOrder[i].NameLine},
                     std::int64_t{alone.objects.ObjectsInFileOrder[i].NameLine});
        }
        // The odd record sits in the middle of the file, and its warning has to appear exactly
        // once however the records were shared out.
        QCOMPARE(dialogs.informations.size(), qsizetype{1});
        QCOMPARE(dialogs.informations[0], QString::fromStdString(records[records.size() / 2].name) +
                                              "\r\nUnknown value is not 0 but 9 !!!");
        QCOMPARE(form->progressPosition(), std::uint64_t{bytes});
        QVERIFY(!form->isLoading());
    }

    void progressBarScalesFilesBeyondItsRange_data() {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<quint64>("position");
        QTest::newRow("small") << quint64{192} << quint64{100};
        QTest::newRow("INT_MAX") << quint64{INT_MAX} << quint64{INT_MAX};
        // Twice the shift of the position, so the bar has to stand at one half: 2.5 of 5 GiB.
        QTest::newRow("5 GiB") << (quint64{5} << 30) << (quint64{5} << 29);
        // A position beyond the size counts as the end, so 5000 of 1000 shows a full bar.
        QTest::newRow("past the end") << quint64{1000} << quint64{5000};
        // The size no longer fits a signed 64-bit number, so scaling has to stay unsigned and must
        // not overflow; the position is again one half.
        QTest::newRow("2^63") << (quint64{1} << 63) << (quint64{1} << 62);
    }
    void progressBarScalesFilesBeyondItsRange() {
        QFETCH(quint64, size);
        QFETCH(quint64, position);
        QProgressBar bar;
        WindowLoadHost host(bar, {});
        host.progressStart(size);
        QCOMPARE(bar.value(), 0);
        // Either the maximum is the size itself, as with 192, or the size was scaled down to a
        // range that still has over a thousand million steps.
        QVERIFY(bar.maximum() > INT_MAX / 2 || quint64(bar.maximum()) == size);
        host.progressPosition(position);
        host.showProgress();
        // The bar shows the same fraction as the bytes, the end as its end.
        const double shown = double(bar.value()) / bar.maximum();
        const double read = double(std::min(position, size)) / double(size);
        // Unscaled sizes give the fraction exactly, as 100 of 192. With a scaled range, rounding
        // to a whole step shifts it by about one part in a thousand million, far below the
        // tolerance.
        QVERIFY2(std::abs(shown - read) < 1e-6, qPrintable(QString::number(shown) + " " + QString::number(read)));
        // The host reports the true size in bytes, not the scaled maximum of the bar.
        QCOMPARE(host.progressMaximum(), size);
    }
};

// Supplies main with the application object that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
