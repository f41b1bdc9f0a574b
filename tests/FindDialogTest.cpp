/*
 * Drives the Find dialog through the main form and checks what ends up selected in the report. A
 * test writes a small collision file, builds a form on it and installs a callback in the fake
 * dialogs; triggering the menu action then runs that callback on the real dialog, and its return
 * value serves as the dialog's result. The callback must therefore be set before the action is
 * triggered. Results are read from the form's session: the selection, the stored search and the
 * messages shown.
 */
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "ui/main/BrantelU.h"
#include "ui/main/BrantelU2.h"
#include "ui/report/ReportView.h"
#include "support/CollisionFileBuilder.h"
#include "support/FakeDialogs.h"
#include "support/TempFolder.h"

using namespace brantel;
using brantel::testing::FakeDialogs;
using brantel::testing::RecordSpec;
using brantel::testing::TempFolder;

// Qt Test runs each private slot as a test, with init before and cleanup after it. The helpers
// above the slots are not declared as slots, so they are not run as tests.
class FindDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> folder;
    // Given to each form, which asks it for answers long after construction. Forms are locals of
    // the tests, so none is alive when init replaces the contents.
    FakeDialogs dialogs;

    // Writes one barrier record per name, in the given order, and returns a form that has loaded
    // them. The order matters: objects are numbered by it, while the dialog lists them sorted.
    std::unique_ptr<TForm1> formWith(const std::vector<std::string>& names) {
        std::vector<RecordSpec> records;
        for (const auto& name : names) {
            RecordSpec r = testing::barrierRecord();
            r.name = name;
            records.push_back(r);
        }
        const std::string path = folder->file("objects.col");
        testing::writeFile(path, testing::encodeRecords(records));
        // The settings file lies in the temporary folder as well, so no test reads or changes the
        // settings of the user running it.
        auto form = std::make_unique<TForm1>(dialogs, SettingsPlace{folder->file("Mirelok.ini"), "/opt/"},
                                             std::vector<std::string>{path});
        // Affects the loads that a test triggers later; searchDuringALoadSeesTheObjectsSoFar
        // depends on events being handled between records.
        form->setPumpInterval(0);
        // The tests compare captions and messages with their English text, so the language must
        // not depend on the system's.
        form->English1->trigger();
        return form;
    }
    // Cuts the selection out of the whole report text by byte offset. The result is raw report
    // bytes, not UTF-8: an ä is the single byte E4.
    static std::string selected(const TForm1& form) {
        const auto& r = form.session.report;
        return std::string(r.WholeText().substr(r.SelectionStart(), r.SelectionLength()));
    }
    // Answers the next Find dialog by typing `text` and pressing Enter.
    void answerSearch(const QString& text, bool names) {
        // Captures by value because the callback runs after this function has returned. It stays
        // installed, so several searches can use one call.
        dialogs.findAnswer = [text, names](TForm2& d) {
            d.edt->setText(text);
            (names ? d.rbtn2 : d.rbtn1)->setChecked(true);
            QTest::keyClick(d.edt, Qt::Key_Return);
            return d.result();
        };
    }

private slots:
    void init() {
        folder = std::make_unique<TempFolder>();
        // Drops the last test's callback, which may refer to locals that no longer exist, together
        // with its queued answers and recorded messages.
        dialogs = FakeDialogs();
    }
    void cleanup() { folder.reset(); }

    void dialogIsFilledFromTheStateAndTheLanguage() {
        // Out of order and with two names that differ only in case, to show that the list is
        // sorted without regard to case: a plain byte order would also give Alpha first, but the
        // two would not need to stay together in general.
        auto form = formWith({"zeta", "Alpha", "mid", "alpha"});
        form->session.search.SearchText = "prev";
        form->session.search.SearchInNames = true;
        QStringList seen, listed;
        bool namesChecked = false, objectButton = false;
        int current = -1;
        // Only collects values; the comparisons follow after the dialog. QCOMPARE leaves the
        // function it stands in when it fails, which inside the callback would not end the test.
        dialogs.findAnswer = [&](TForm2& d) {
            d.show();
            seen << d.windowTitle() << d.GroupBox1->title() << d.GroupBox2->title() << d.rbtn1->text()
                 << d.rbtn2->text() << d.Button1->text() << d.Button2->text() << d.edt->text()
                 << d.edt->selectedText();
            // Both buttons are looked at, so a state in which neither or both are checked fails
            // too.
            namesChecked = d.rbtn2->isChecked() && !d.rbtn1->isChecked();
            objectButton = d.Button1->isEnabled();
            current = d.cbx->currentIndex();
            for (int i = 0; i < d.cbx->count(); ++i) listed.append(d.cbx->itemText(i));
            return 0;
        };
        form->m2_2->trigger();
        QCOMPARE(seen, (QStringList{"Find", " Choose Collision Object ", " Search for ", " in whole text ",
                                    " in object names ", "&Ok", "O&k", "prev", "prev"}));
        QVERIFY(namesChecked);
        QVERIFY(objectButton);
        QCOMPARE(current, 0);
        QCOMPARE(listed, (QStringList{"Alpha", "alpha", "mid", "zeta"}));
        // Closed by its close box: nothing changed.
        QCOMPARE(form->session.search.SearchText, std::string("prev"));
        QVERIFY(form->session.search.SearchInNames);
        QVERIFY(dialogs.informations.isEmpty());
    }

    void chosenObjectSelectsHeaderBreakAndNameLine() {
        // The list shows a, b, b, so pick 0 leads to the second object in the file, and picks 1
        // and 2 to the first and third.
        auto form = formWith({"b", "a", "b"});
        std::vector<int> selections;
        for (int pick = 0; pick < 3; ++pick) {
            dialogs.findAnswer = [pick](TForm2& d) {
                d.cbx->setCurrentIndex(pick);
                d.Button1->click();
                return d.result();
            };
            form->m2_2->trigger();
            selections.push_back(static_cast<int>(form->session.report.SelectionStart()));
            const std::string expectedName = pick == 0 ? "a" : "b";
            QVERIFY(selected(*form).ends_with("\r\nName: " + expectedName));
        }
        // The last pick must reach the third object, although an earlier one has the same name: a
        // lookup by name would stop at object 1.
        QCOMPARE(selected(*form).substr(0, 3), std::string("3. "));
        // Two objects named "b": each entry jumps to its own object.
        QVERIFY(selections[1] != selections[2]);
        // The view must not be scrolled beyond the caret, or the selected header would be above
        // the visible part.
        QVERIFY(form->Memo1->firstVisibleLine() <= form->session.report.lineOfOffset(form->session.report.caret()));
    }

    void emptyListKeepsButton1Disabled() {
        auto form = formWith({"x"});
        form->m2_1->trigger();
        // Starts with values that the test rejects, so it also fails if the dialog is never
        // opened.
        bool enabled = true;
        int count = -1;
        dialogs.findAnswer = [&](TForm2& d) {
            enabled = d.Button1->isEnabled();
            count = d.cbx->count();
            return 0;
        };
        form->m2_2->trigger();
        QVERIFY(!enabled);
        QCOMPARE(count, 0);
    }

    // Rows for the test of the same name: either button with either Enter key. The keypad key is
    // sent with its modifier, as a real keypad would.
    void enterClicksTheFocusedButton_data() {
        QTest::addColumn<bool>("objectButton");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::newRow("Ok, Return") << true << int(Qt::Key_Return) << false;
        QTest::newRow("Ok, keypad Enter") << true << int(Qt::Key_Enter) << true;
        QTest::newRow("Ok2, Return") << false << int(Qt::Key_Return) << false;
        QTest::newRow("Ok2, keypad Enter") << false << int(Qt::Key_Enter) << true;
    }
    void enterClicksTheFocusedButton() {
        QFETCH(bool, objectButton);
        QFETCH(int, key);
        QFETCH(bool, keypad);
        auto form = formWith({"first", "second"});
        // Both ways of searching are set to the second object, so the focused button alone decides
        // what happens.
        dialogs.findAnswer = [&](TForm2& d) {
            d.show();
            d.edt->setText("second");
            d.cbx->setCurrentIndex(1);
            QPushButton* button = objectButton ? d.Button1 : d.Button2;
            button->setFocus();
            QTest::keyClick(button, Qt::Key(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);
            return d.result();
        };
        form->m2_2->trigger();
        // Either way the second object ends up selected; only Ok2 stores a search.
        QVERIFY2(selected(*form).ends_with("Name: second") || selected(*form) == "second", selected(*form).c_str());
        // Choosing an object selects from its header to its name, while a text search selects just
        // the word. Together with the stored text this tells which button was really clicked.
        QCOMPARE(form->session.search.SearchText, std::string(objectButton ? "" : "second"));
        QCOMPARE(selected(*form) == "second", !objectButton);
    }

    void dialogIsCentredAfterItGrew() {
        auto form = formWith({"x"});
        form->resize(500, 400);
        form->show();
        // Before the window is exposed its geometry may not be final, and the centre compared
        // below would mean nothing.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QPoint offset(99, 99);
        int width = 0;
        dialogs.findAnswer = [&](TForm2& d) {
            // A caption far wider than the dialog was laid out for.
            d.rbtn2->setText(QString(60, QLatin1Char('W')));
            // Shown only after the caption has grown, since the position has to be worked out from
            // the final width.
            d.show();
            width = d.width();
            offset = d.geometry().center() - form->geometry().center();
            return 0;
        };
        form->m2_2->trigger();
        // Makes sure that the caption did widen the dialog; otherwise the centring check would
        // prove nothing.
        QVERIFY(width > 300);
        // One pixel is allowed because the centre of an even width or height is rounded to a whole
        // pixel.
        QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
                 qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
    }

    void blankTextKeepsTheDialogOpen() {
        auto form = formWith({"x"});
        int afterButton = -1, afterEnter = -1;
        dialogs.findAnswer = [&](TForm2& d) {
            // Blanks alone count as no text. A result still at 0 after the button and after Enter
            // means that neither closed the dialog; only then is real text entered, which
            // Shift+Return accepts.
            d.edt->setText("   ");
            d.Button2->click();
            afterButton = d.result();
            QTest::keyClick(d.edt, Qt::Key_Enter);
            afterEnter = d.result();
            d.edt->setText("Name");
            QTest::keyClick(d.edt, Qt::Key_Return, Qt::ShiftModifier);
            return d.result();
        };
        form->m2_2->trigger();
        QCOMPARE(afterButton, 0);
        QCOMPARE(afterEnter, 0);
        QCOMPARE(form->session.search.SearchText, std::string("Name"));
        QCOMPARE(selected(*form), std::string("Name"));
    }

    void wholeTextSearchAndSearchAgainWrapAround() {
        auto form = formWith({"aaaa"});
        answerSearch("aaaa", false);
        form->m2_2->trigger();
        const std::uint64_t first = form->session.report.SelectionStart();
        QCOMPARE(selected(*form), std::string("aaaa"));
        // The next search starts one character after the start of this hit, not after its end. A
        // hit at offset 40 stores 42, which is offset 41 when counted from 1. The name has just
        // four letters, so no second "aaaa" fits from there.
        QCOMPARE(form->session.search.SearchPos, static_cast<std::int64_t>(first + 2));
        form->m2_3->trigger();  // nothing else: not found
        QCOMPARE(dialogs.informations, QStringList{"Search string not found!"});
        // A failed search clears the selection and returns to the top, which is why the next one
        // finds the first hit again.
        QCOMPARE(form->session.report.SelectionStart(), std::uint64_t{0});
        QCOMPARE(form->session.report.SelectionLength(), std::uint64_t{0});
        QCOMPARE(form->Memo1->firstVisibleLine(), std::size_t{0});
        form->m2_3->trigger();
        QCOMPARE(form->session.report.SelectionStart(), first);
    }

    void searchTextIsStoredAsTyped() {
        auto form = formWith({"B\xE4r"});
        // The blank at the end must survive into the stored text. It makes this search fail,
        // whereas the same word without it is found below, in spite of the different case.
        answerSearch(QString::fromUtf8("bär "), false);
        form->m2_2->trigger();
        QCOMPARE(form->session.search.SearchText, std::string("b\xE4r "));
        QCOMPARE(dialogs.informations.size(), 1);  // no blank follows the name in the report
        answerSearch(QString::fromUtf8("bär"), false);
        form->m2_2->trigger();
        QCOMPARE(selected(*form), std::string("B\xE4r"));
    }

    void nameSearchGoesThroughTheObjectsInFileOrder() {
        // "lid" lies between the two matches and must be skipped, and "MyBox" matches inside the
        // name and in another case.
        auto form = formWith({"box1", "lid", "MyBox"});
        answerSearch("box", true);
        form->m2_2->trigger();
        QVERIFY(selected(*form).ends_with("Name: box1"));
        form->m2_3->trigger();
        QVERIFY(selected(*form).ends_with("Name: MyBox"));
        QVERIFY(dialogs.informations.isEmpty());
        form->m2_3->trigger();
        QCOMPARE(dialogs.informations, QStringList{"Search string not found!"});
    }

    void searchAgainDoesNothingAfterStartLoadAndDelete() {
        auto form = formWith({"box"});
        const auto caretAtStart = form->session.report.SelectionStart();
        // No text has been searched for yet, so there is nothing to repeat: the selection stays
        // and no message appears.
        form->m2_3->trigger();  // after start (and the load at start)
        QCOMPARE(form->session.report.SelectionStart(), caretAtStart);
        answerSearch("box", false);
        form->m2_2->trigger();
        QVERIFY(!form->session.search.SearchText.empty());
        // Loads the same file again, so any change comes from loading and not from other contents.
        dialogs.openAnswers.push_back(QString::fromStdString(form->CurrentFile));
        form->m1_1->trigger();  // a load empties the search text
        QVERIFY(form->session.search.SearchText.empty());
        form->m2_3->trigger();
        QCOMPARE(form->session.report.SelectionStart(), std::uint64_t{0});
        // The callback from above is still installed and stores "box" once more, so the steps
        // below start with a search that could be repeated.
        form->m2_2->trigger();
        form->m2_1->trigger();
        form->m2_3->trigger();
        // Covers the whole test: none of the three repeats without a search may report a string as
        // not found.
        QVERIFY(dialogs.informations.isEmpty());
    }

    void searchDuringALoadSeesTheObjectsSoFar() {
        std::vector<std::string> names;
        for (int i = 0; i < 20; ++i) names.push_back("obj" + std::to_string(i));
        // The second of twenty objects, so it is already loaded at the time of the search while
        // most of the others are still to come.
        names[1] = "target";
        auto form = formWith(names);
        std::string found;
        answerSearch("TARGET", true);
        dialogs.openAnswers.push_back(QString::fromStdString(form->CurrentFile));
        int pumps = 0;
        // Ask at the load's third pump: two records are in by then.
        std::function<void()> probe = [&] {
            if (++pumps == 3) {
                // Opens the dialog from within the running load. The selection is copied at once,
                // so whatever the rest of the load does to it cannot affect the check.
                form->m2_2->trigger();
                found = selected(*form);
                return;
            }
            // Each call arms the next one, so the calls count the pumps; the chain ends with the
            // load.
            if (form->isLoading()) QTimer::singleShot(0, form.get(), probe);
        };
        // Must be armed before the action below, which returns only when the load is over. The
        // timer fires inside it, when the load handles events.
        QTimer::singleShot(0, form.get(), probe);
        form->m1_1->trigger();
        QVERIFY2(found.ends_with("Name: target"), found.c_str());
    }
};

// Supplies main with the application object that widgets need. The generated moc code is included
// after it because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(FindDialogTest)
#include "FindDialogTest.moc"
