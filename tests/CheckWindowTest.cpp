/*
 * Runs the main window and its problem list under a Qt event loop and checks what a user would
 * see. Each test writes collision records with chosen defects into a temporary folder, opens a
 * form on that file, triggers the check action, waits until the worker is done and then compares
 * the table's model, the status label, the clipboard or a saved file. The folder, the recorded
 * dialogs and the path of the standard bad file are shared by the tests and set up afresh before
 * each one. A form reads its file when it is made, so a test that wants a particular file must
 * write it first.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <sys/resource.h>
#include <sys/stat.h>

#include <bit>
#include <limits>
#include <functional>
#include <map>
#include <memory>

#include "support/CollisionFileBuilder.h"
#include "support/FakeDialogs.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"
#include "ui/main/BrantelU.h"
#include "ui/main/CheckDialog.h"
#include "ui/main/CompareWindow.h"
#include "ui/main/MainMenu.h"
#include "ui/report/ReportView.h"

using namespace brantel;
using brantel::testing::FakeDialogs;
using brantel::testing::RecordSpec;
using brantel::testing::TempFolder;

namespace {

// The report for the file that init() writes. The record takes 92 + 20 + 28 + 36 + 16 = 192 bytes,
// and its size field leaves out the first 8, hence 184. That field stands at offset 4. The face is
// the last 16 bytes, from 176, so its third 4-byte corner is at 184.
const QString kLines =
    "bad.col:4: 1 'barrier': size: 100, but the record is 192 bytes long (size 184 expected)\n"
    "bad.col:184: 1 'barrier': face 0: corner 3 is 3, at or beyond the vertex count 3\n";

// The change runs after the name is set, so it may alter any field. An empty function tests false
// and is skipped, which leaves a record with nothing to report.
RecordSpec Barrier(const std::string& name, const std::function<void(RecordSpec&)>& change = {}) {
    RecordSpec r = testing::barrierRecord();
    r.name = name;
    if (change) change(r);
    return r;
}

// The texts of a table's rows as shown (filtered and sorted), cells joined by " | ".
QStringList Shown(const QTableView& table) {
    QStringList rows;
    const QAbstractItemModel& model = *table.model();
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c) cells << model.index(r, c).data().toString();
        rows << cells.join(" | ");
    }
    return rows;
}

// "r" and the number; written out, as gcc 12 warns wrongly about "r" + to_string.
std::string Numbered(int i) {
    std::string name = "r";
    name += std::to_string(i);
    return name;
}

// Taken in the model's column order; tests use the same numbers, such as 2 for the place, 3 for
// the problem and 4 for the byte offset.
QStringList Headers(const QTableView& table) {
    QStringList headers;
    for (int c = 0; c < table.model()->columnCount(); ++c) {
        headers << table.model()->headerData(c, Qt::Horizontal).toString();
    }
    return headers;
}

// The label is found by its object name and dereferenced unchecked, so the window must have a
// child named "status".
QString Status(const QWidget& window) { return window.findChild<QLabel*>("status")->text(); }

}  // namespace

class CheckWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> folder;
    // The forms work on this very object: a test queues answers here and reads back the messages.
    // It must therefore outlive each form, which holds because the forms are locals of the tests.
    FakeDialogs dialogs;
    std::string bad;

    // The settings file lies in the test's own folder, so no test sees the user's settings or
    // those of another test. Two forms made one after the other in the same test do share it,
    // which is how a remembered window size can be tested.
    std::unique_ptr<TForm1> makeForm(std::vector<std::string> arguments = {}) {
        auto form = std::make_unique<TForm1>(
            dialogs, SettingsPlace{folder->file("config/Mirelok.ini"), "/opt/brantel/bin/"}, std::move(arguments));
        form->setPumpInterval(0);
        return form;
    }
    // Runs the check through the menu and waits for its list to be complete.
    CheckDialog* check(TForm1& form) {
        form.m5_2->trigger();
        // Read only after the trigger, since the first trigger is what creates the window. Null
        // here means that no list was opened.
        CheckDialog* window = form.checkDialog;
        if (!window) return nullptr;
        // Gives up after 10 seconds. The caller then gets null, just as when no window opened, so
        // it must verify the result before using it.
        if (!QTest::qWaitFor([&] { return !window->isRunning(); }, 10000)) return nullptr;
        QApplication::processEvents();
        return window;
    }
    QTableView& table(QWidget& window) { return *window.findChild<QTableView*>("table"); }

private slots:
    // Qt Test calls init() before each test function, and before each row of a data-driven one,
    // with cleanup() after it. Assigning to dialogs in place empties the queued answers and
    // recorded messages.
    void init() {
        folder = std::make_unique<TempFolder>();
        dialogs = FakeDialogs();
        bad = folder->file("bad.col");
        // Two independent defects: a size of 100 where 184 belongs, and a corner index of 3 where
        // three vertices allow only 0 to 2.
        testing::writeFile(bad, testing::encodeRecords({Barrier("barrier", [](RecordSpec& r) {
                                   r.size = 100;
                                   r.faces = {{0, 1, 3, 12}};
                               })}));
    }
    // Runs after the test function has returned, so its forms are already destroyed when the
    // folder object goes.
    void cleanup() { folder.reset(); }

    // Title, headers, rows and count all follow the language switch at once.
    void theListFollowsTheLanguageSwitch() {
        auto form = makeForm({bad});
        CheckDialog* window = check(*form);
        QVERIFY(window && window->isVisible() && window->isWindow());
        struct Expected {
            QString title;
            QStringList headers, rows;
            QString status;
        };
        const Expected german{
            QString::fromUtf8("Datei pr\u00fcfen - bad.col"),
            {"Objekt", "Name", "Stelle", "Problem", "Byte-Position"},
            {QString::fromUtf8("1 | barrier | Gr\u00f6\u00dfe | 100, aber das Objekt ist 192 Bytes lang (Gr\u00f6\u00dfe 184 "
                               "erwartet) | 4"),
             QString::fromUtf8("1 | barrier | Fl\u00e4che 0 | Ecke 3 ist 3, nicht kleiner als die Vertex-Anzahl 3 | 184")},
            "2 Zeilen"};
        const Expected english{
            "Check file - bad.col",
            {"Object", "Name", "Where", "Problem", "Byte offset"},
            {"1 | barrier | size | 100, but the record is 192 bytes long (size 184 expected) | 4",
             "1 | barrier | face 0 | corner 3 is 3, at or beyond the vertex count 3 | 184"},
            "2 rows"};
        // German comes twice, so the way back from English is tested as well as the first switch.
        // The window stays open throughout and no new check is started between the steps.
        for (const auto& [language, expected] : {std::pair{0, german}, std::pair{1, english}, std::pair{0, german}}) {
            form->SetLanguage(language);
            QCOMPARE(window->windowTitle(), expected.title);
            QCOMPARE(Headers(table(*window)), expected.headers);
            QCOMPARE(Shown(table(*window)), expected.rows);
            QCOMPARE(Status(*window), expected.status);
        }
        // A clean file: an empty list that says so.
        testing::writeFile(bad, testing::encodeRecords({testing::barrierRecord()}));
        // Loads the rewritten file again. Without this the form would still hold the old contents,
        // and the status would carry the note about a changed file instead of the plain text
        // expected below.
        form->LoadCollisionFile(false);
        form->SetLanguage(1);
        // The second check must reuse the window of the first one instead of opening another.
        QCOMPARE(check(*form), window);
        QCOMPARE(table(*window).model()->rowCount(), 0);
        QCOMPARE(Status(*window), QString("0 rows \u2013 No problems found."));
    }

    // Every form of problem the check writes reads in German in the list: a
    // new or reworded English text without its German form shows up here.
    void everyProblemReadsInGerman() {
        const float inf = std::numeric_limits<float>::infinity();
        // A quiet NaN, given by its bits: the exponent is all ones and the top fraction bit is
        // set. The signalling one further down, 0x7FA00000, has that bit clear.
        const auto nan = std::bit_cast<float>(0x7FC00000u);
        // Mostly one defect per record, under a name of its own. The unchanged "a" near the end is
        // there because its name repeats that of the first record.
        std::vector<RecordSpec> records = {
            Barrier("a", [](RecordSpec& r) { r.faces = {{0, 1, 3, 12}}; }),
            Barrier("b", [](RecordSpec& r) { r.faces = {{0, 1, 1, 12}}; }),
            Barrier("c", [](RecordSpec& r) { r.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}; }),
            Barrier("d", [&](RecordSpec& r) { r.vertices[1].y = nan; }),
            Barrier("e", [&](RecordSpec& r) { r.radius = nan; }),
            Barrier("f", [&](RecordSpec& r) { r.minimum.y = -inf; }),
            Barrier("g", [&](RecordSpec& r) { r.boxes[0].maximum.z = inf; }),
            Barrier("h", [&](RecordSpec& r) { r.boxes[0].minimum.z = inf; }),
            Barrier("i", [&](RecordSpec& r) { r.spheres[0].center.y = inf; }),
            Barrier("j", [](RecordSpec& r) { r.radius = -5.5f; }),
            Barrier("k", [](RecordSpec& r) { r.spheres[0].radius = -1; }),
            Barrier("l", [&](RecordSpec& r) { r.spheres[0].radius = inf; }),
            Barrier("m", [](RecordSpec& r) { r.boxes[0].minimum.x = 3, r.boxes[0].maximum.x = 2; }),
            Barrier("n", [](RecordSpec& r) { r.minimum.z = 2.75f, r.maximum.z = 2.5f; }),
            Barrier("o", [](RecordSpec& r) { r.vertices[2] = {0, 1, 3}; }),
            Barrier("p", [](RecordSpec& r) {
                r.spheres.clear();
                r.boxes.clear();
                // With spheres and boxes gone the triangle is the only geometry left. Its longest
                // side is about 1.12, less than this radius.
                r.radius = 1.5f;
                r.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0.5f, 0}};
            }),
            Barrier("q", [](RecordSpec& r) { r.size = 100; }),
            Barrier("r", [](RecordSpec& r) { r.unknownValue = -1; }),
            Barrier("s", [](RecordSpec& r) {
                r.spheres.clear();
                // The count is set apart from the list, so the record claims 4294967295 spheres
                // while it holds none.
                r.sphereCount = 0xFFFFFFFFu;
            }),
            Barrier("a"),
        };
        std::string bytes = testing::encodeRecords(records);
        // A count the file cannot hold ends the walk: last.
        bytes += testing::encodeRecords({Barrier("t", [](RecordSpec& r) {
            r.faceCount = 1000;
            // The size a record with 1000 faces would have: 1000 times 16 bytes for the faces,
            // less the 8 bytes not counted, 16168 in all. Size and face count thus agree, and what
            // is wrong is that only one face follows.
            r.size = 92 + 20 + 28 + 36 + 16000 - 8;
        })});
        const std::string path = folder->file("all.col");
        testing::writeFile(path, bytes);
        const std::string tagged = folder->file("tagged.col");
        // Defects in the layout of a file rather than in a record's values get files of their own:
        // a wrong tag on the second record, ten stray bytes after the last one, and a record of
        // 192 bytes cut off after 74.
        testing::writeFile(tagged, testing::encodeRecords({Barrier("a"), Barrier("b", [](RecordSpec& r) { r.tag = "COLX"; })}));
        const std::string trailing = folder->file("trailing.col");
        testing::writeFile(trailing, testing::encodeRecords({Barrier("a")}) + std::string(10, '\x01'));
        const std::string cut = folder->file("cut.col");
        testing::writeFile(cut, testing::encodeRecords({Barrier("a")}).substr(0, 74));
        const std::string signalling = folder->file("signalling.col");
        testing::writeFile(signalling, testing::encodeRecords({Barrier("a", [](RecordSpec& r) {
                               r.vertices[1].x = std::bit_cast<float>(0x7FA00000u);
                           })}));

        for (const std::string& file : {path, tagged, trailing, cut, signalling}) {
            auto form = makeForm({file});
            CheckDialog* window = check(*form);
            QVERIFY(window);
            const QAbstractItemModel& model = *table(*window).model();
            // An empty list would let the loop below pass without having compared anything.
            QVERIFY(model.rowCount() > 0);
            for (int r = 0; r < model.rowCount(); ++r) {
                form->SetLanguage(1);
                // The index is asked for anew after each language switch, so nothing depends on an
                // older one staying valid.
                const QString english = model.index(r, 3).data().toString();
                const QString whereEnglish = model.index(r, 2).data().toString();
                form->SetLanguage(0);
                const QString german = model.index(r, 3).data().toString();
                const QString whereGerman = model.index(r, 2).data().toString();
                // Equal texts mean that the English wording came through untranslated. The English
                // text is the failure message, so it names the form that lacks a translation.
                QVERIFY2(german != english, qPrintable(english));
                // The values' own words too, not only the sentence around them.
                for (const char* word : {"signalling", "Infinity"}) QVERIFY2(!german.contains(word), qPrintable(german));
                QVERIFY2(whereGerman != whereEnglish, qPrintable(whereEnglish));
                // The place must be worded for a reader, not shown as the bare field name.
                QVERIFY2(!whereEnglish.contains("unknownValue"), qPrintable(whereEnglish));
            }
        }
    }

    // Enter and a double click jump to the problem's line, which stands with
    // lines of context above it; the summary row of a long list has no offset.
    void jumpsLeaveContextAboveTheLine() {
        std::vector<RecordSpec> records;
        for (int i = 0; i < 120; ++i) records.push_back(Barrier(Numbered(i)));
        // Sixty sound records stand before and sixty after the faulty one, so the small window has
        // to scroll to reach it and there are lines enough on both sides for context.
        records.insert(records.begin() + 60, Barrier("middle", [](RecordSpec& r) { r.faces = {{0, 1, 3, 12}}; }));
        const std::string path = folder->file("late.col");
        testing::writeFile(path, testing::encodeRecords(records));
        auto form = makeForm({path});
        form->resize(400, 300);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        CheckDialog* window = check(*form);
        QVERIFY(window);
        QTableView& view = table(*window);
        QCOMPARE(view.model()->rowCount(), 1);

        const auto selectedLine = [&] {
            // The jump shows as a text selection in the report; its start offset is turned back
            // into a line number here.
            const ReportText& report = form->session.report;
            return report.lineOfOffset(report.SelectionStart());
        };
        // A failed comparison returns only from this lambda. The failure is recorded, but the test
        // itself runs on.
        const auto expectContext = [&] {
            const LineNumber line = selectedLine();
            // Only the "middle" record has a face with corner 3, so this text identifies the right
            // line among 121 similar records.
            QCOMPARE(std::string(form->session.report.lineText(line)), std::string("F 000: 0; 1; 3  |  [12]"));
            const LineNumber first = form->Memo1->firstVisibleLine();
            const std::size_t rows = form->Memo1->visibleLineCount();
            QVERIFY2(line >= first + 2 && line + 2 < first + rows,
                     qPrintable(QString("line %1, first %2, rows %3").arg(line).arg(first).arg(rows)));
        };
        window->activateWindow();
        view.setFocus();
        view.setCurrentIndex(view.model()->index(0, 0));
        // Puts the selection at the start of the report, so that finding it on the face line
        // afterwards proves that the key made the jump.
        form->session.report.SetSelectionStart(0);
        QTest::keyClick(&view, Qt::Key_Return);
        expectContext();

        // Reset again, or the selection left by the Enter key would satisfy the check even if the
        // double click did nothing.
        form->session.report.SetSelectionStart(0);
        const QPoint at = view.visualRect(view.model()->index(0, 1)).center();
        // The item view accepts a double click only on the index that was pressed before, so a
        // plain click comes first. Both go to the viewport, because visualRect() gives its
        // coordinates.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
        expectContext();

        // Esc closes the list.
        QTest::keyClick(&view, Qt::Key_Escape);
        // The window is only hidden by closing and still exists, so asking it is valid.
        QVERIFY(!window->isVisible());
    }

    // Copy gives the selected rows as the command line writes them; Save as
    // text writes the rows shown, or says why it could not.
    void copyAndSaveAsText() {
        auto form = makeForm({bad});
        // German is chosen on purpose: the list shows German texts, yet the copied and saved lines
        // must stay in the command line's English wording.
        form->SetLanguage(0);
        CheckDialog* window = check(*form);
        QVERIFY(window);
        QTableView& view = table(*window);
        view.selectAll();
        QCOMPARE(window->selectedLines(), kLines);
        window->findChild<QPushButton*>("copy")->click();
        QCOMPARE(QApplication::clipboard()->text(), kLines);

        // Filtered and sorted by offset, highest first: the file has what is shown.
        window->findChild<QLineEdit*>("filter")->setText("ECKE");
        // "ECKE" finds "Ecke 3 ist 3" whatever the case, and nothing in the row about the size.
        QCOMPARE(Status(*window), "1 von 2 Zeilen");
        // The filter is lifted before saving, so both rows are expected in the file.
        window->findChild<QLineEdit*>("filter")->clear();
        // The offsets must sort as numbers. 184 comes before 4 here, whereas sorted as text "4"
        // would come first.
        view.sortByColumn(4, Qt::DescendingOrder);
        const std::string saved = folder->file("problems.txt");
        // The answer must be queued before the click, since the click asks for the file name at
        // once.
        dialogs.saveAnswers.push_back(QString::fromStdString(saved));
        window->findChild<QPushButton*>("saveAsText")->click();
        QCOMPARE(testing::readFile(saved),
                 std::string("bad.col:184: 1 'barrier': face 0: corner 3 is 3, at or beyond the vertex count 3\n"
                             "bad.col:4: 1 'barrier': size: 100, but the record is 192 bytes long (size 184 expected)\n"));
        QVERIFY(dialogs.errors.isEmpty());
    }

    // Saves to targets that fail in different ways and then to one with an awkward name. A failure
    // must be reported as one message and must not harm a file that was there before.
    void saveAsTextTheHostileWay() {
        auto form = makeForm({bad});
        CheckDialog* window = check(*form);
        QVERIFY(window);
        QPushButton* save = window->findChild<QPushButton*>("saveAsText");
        // Clears the earlier messages first and returns a copy, so each result holds the errors of
        // this one save.
        const auto saveTo = [&](const std::string& path) {
            dialogs.errors.clear();
            dialogs.saveAnswers.push_back(QString::fromStdString(path));
            save->click();
            return dialogs.errors;
        };
        // A full disk, a folder that is not there, a pipe nobody reads.
        QCOMPARE(saveTo("/dev/full"), QStringList{"Stream write error."});
        const std::string missing = folder->file("missing/problems.txt");
        QCOMPARE(saveTo(missing), QStringList{QString::fromStdString("Cannot create file " + missing + ".")});
        const std::string pipe = folder->file("pipe");
        QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
        // Opening a pipe for writing normally waits for a reader, so coming back at all with an
        // error shows that the save does not block.
        QCOMPARE(saveTo(pipe).size(), 1);

        // A file-size limit: the old content stays whole.
        const std::string limited = folder->file("limited.txt");
        testing::writeFile(limited, "old content\n");
        rlimit old{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        // 64 bytes are fewer than the two lines need. Only the soft limit is lowered, because a
        // process without privileges could not raise the hard one again.
        small.rlim_cur = 64;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The limit holds for the whole process, so the result is kept and the limit lifted before
        // anything is compared: a failing comparison would return early and leave it in force for
        // later tests.
        const QStringList limitedErrors = saveTo(limited);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &old), 0);
        QCOMPARE(limitedErrors.size(), 1);
        QCOMPARE(testing::readFile(limited), std::string("old content\n"));

        // A name with every character a file name can carry in this locale.
        std::string name;
        // Runs from 1 to 127 without the slash, as a file name can hold neither a slash nor a zero
        // byte. With the five bytes added below the name has 131 bytes, within the usual limit of
        // 255.
        for (int c = 1; c < 128; ++c) {
            if (c != '/') name += static_cast<char>(c);
        }
        name += "\xC3\xA4\xE2\x82\xAC";
        const std::string odd = folder->file(name);
        QCOMPARE(saveTo(odd), QStringList{});
        QCOMPARE(QString::fromStdString(testing::readFile(odd)), kLines);
    }

    // A file changed after its load: the list says its offsets may not fit.
    void aFileChangedSinceTheLoadIsSaidSo() {
        auto form = makeForm({bad});
        form->SetLanguage(1);
        // Must come after the form has loaded the file. Two sound records make it 384 bytes
        // instead of 192, so it differs in length as well as in content.
        testing::writeFile(bad, testing::encodeRecords({testing::barrierRecord(), testing::barrierRecord()}));
        CheckDialog* window = check(*form);
        QVERIFY(window);
        QVERIFY2(Status(*window).contains("The file changed meanwhile"), qPrintable(Status(*window)));
    }

    // Closing the list or the main window while the check runs ends it.
    void closingEndsTheWork() {
        // Many records, each with one problem, give the check enough work for it to be
        // interrupted.
        std::vector<RecordSpec> records;
        for (int i = 0; i < 3000; ++i) records.push_back(Barrier(Numbered(i), [](RecordSpec& r) {
            r.faces = {{0, 1, 3, 12}};
        }));
        const std::string many = folder->file("many.col");
        testing::writeFile(many, testing::encodeRecords(records));
        auto form = makeForm({many});
        form->m5_2->trigger();
        CheckDialog* window = form->checkDialog;
        QVERIFY(window);
        // Closed without returning to the event loop in between. The next line asks at once, so
        // close() itself has to end the work, not some later event.
        window->close();
        QVERIFY(!window->isRunning());
        QVERIFY(!window->isVisible());
        // Starting again starts from the beginning, and the list fills up.
        QVERIFY(check(*form));
        // Exactly one row per record: rows left over from the broken-off run would make it more.
        QCOMPARE(table(*window).model()->rowCount(), 3000);
        form->m5_2->trigger();
        // Destroying the form takes the list along, so the window pointer must not be used after
        // this.
        form.reset();  // the running check ends with its window
    }

    // The list's size goes into the settings only from a run that opened it,
    // and comes back with the next run.
    void theSizeIsRememberedWhenTheListWasOpened() {
        const std::string settings = folder->file("config/Mirelok.ini");
        {
            auto form = makeForm({bad});
            // Closing the main window is what writes the settings. The inner block then destroys
            // the form before the next one reads them.
            QVERIFY(form->close());
            QVERIFY(!QString::fromStdString(testing::readFile(settings)).contains("[CHECK]"));
        }
        {
            auto form = makeForm({bad});
            CheckDialog* window = check(*form);
            QVERIFY(window);
            // Uneven numbers, so that a default size is unlikely to match them by chance.
            window->resize(531, 247);
            window->close();
            QVERIFY(form->close());
            const QString text = QString::fromStdString(testing::readFile(settings));
            QVERIFY2(text.contains("[CHECK]") && text.contains("Width=531") && text.contains("Height=247"),
                     qPrintable(text));
            // The compare window was never opened in this run, so its section must be missing
            // although the list's is there.
            QVERIFY(!text.contains("[COMPARE]"));
        }
        // A third form on the same settings file; the size has to come from there, as the earlier
        // windows are gone.
        auto form = makeForm({bad});
        CheckDialog* window = check(*form);
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(531, 247));
    }

    // Qt Test pairs this with the test of the same name by the _data ending and runs that test
    // once per row.
    void checkAndCompareSayTheSameWithoutAFile_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("check") << "m5_2";
        QTest::newRow("compare") << "m5_3";
    }
    void checkAndCompareSayTheSameWithoutAFile() {
        QFETCH(QString, action);
        auto form = makeForm();
        form->SetLanguage(1);
        // Looks the action up by its object name, so the names in the rows must be the object
        // names of the actions.
        form->findChild<QAction*>(action)->trigger();
        QCOMPARE(dialogs.informations, QStringList{"No collision file is loaded!"});
        // A report deleted is no file to work on either.
        auto loaded = makeForm({bad});
        loaded->SetLanguage(0);
        loaded->m2_1->trigger();
        loaded->findChild<QAction*>(action)->trigger();
        // The list still holds the English message of the first form. Had the second form reported
        // nothing, that one would be last and the comparison would fail.
        QCOMPARE(dialogs.informations.last(), QString("Es ist keine Kollisionsdatei geladen!"));
        QCOMPARE(dialogs.openCalls, 0);
    }

    // Every caption the program adds to a menu has an access key of its own
    // there, in both languages; the captions given beforehand stay as they are.
    void addedCaptionsHaveAccessKeysOfTheirOwn() {
        auto form = makeForm();
        // Depends on the order of the Msg values: a caption from the catalogue counts as given
        // when its key is not after MenuAbout. A new message placed before that one would be left
        // out of the test.
        const auto isGiven = [](const MenuRow& row) {
            return row.caption.fixed || (row.caption.fromCatalogue && static_cast<int>(row.caption.key) <=
                                                                          static_cast<int>(Msg::MenuAbout));
        };
        // The letter after the first ampersand in lower case, so "C&ompare with..." gives 'o'.
        // Without an ampersand, or with one at the very end, the result is a null character.
        const auto accessKey = [](const QString& text) {
            const qsizetype at = text.indexOf(u'&');
            return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
        };
        for (const int language : {0, 1}) {
            form->SetLanguage(language);
            // Per menu (nullptr: the menu bar), its captions.
            std::map<QMenu*, std::vector<std::pair<QString, bool>>> captions;  // text, given
            for (const MenuRow& row : MainMenuRows()) {
                if (row.isSeparator()) continue;
                // The rows hold pointers to members, which are applied to this form to get its
                // actual menus and actions.
                QMenu* parent = row.parent ? form.get()->*row.parent : nullptr;
                const QString text = row.isMenu() ? (form.get()->*row.member.menu)->title()
                                                  : (form.get()->*row.member.action)->text();
                captions[parent].push_back({text, isGiven(row)});
            }
            for (const auto& [menu, items] : captions) {
                for (const auto& [text, given] : items) {
                    // A given caption is not examined itself, but it stays in the inner loop, so
                    // an added caption may not take its key either.
                    if (given) continue;
                    const QChar key = accessKey(text);
                    QVERIFY2(!key.isNull(), qPrintable(text));
                    for (const auto& [other, otherGiven] : items) {
                        // Skips the caption itself, which is recognised by its text.
                        if (other == text) continue;
                        QVERIFY2(accessKey(other) != key, qPrintable(text + " and " + other));
                    }
                }
            }
        }
        form->SetLanguage(1);
        // Both captions begin with the same letter; "Check file" has it as its key, so this one
        // uses the second letter.
        QCOMPARE(form->m5_3->text(), QString("C&ompare with..."));
        QCOMPARE(form->m5_2->text(), QString("&Check file"));
    }
};

// Supplies main() with a QApplication and runs the private slots. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CheckWindowTest)
#include "CheckWindowTest.moc"
