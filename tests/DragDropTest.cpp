/*
 * Sends synthetic drag events to a shown TForm1 and checks that a dropped file is either refused
 * or loaded as if it had been picked in the open dialog. Drag delivers the enter, move and drop
 * events and hands back the window's answer; the tests then compare title, CurrentFile and report
 * text. An accepted drop only queues the load, so results are polled while the event loop runs. Qt
 * Test calls init and cleanup around each data row, which gives each run its own folder and a
 * fresh FakeDialogs.
 */
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <filesystem>
#include <memory>

#include "ui/main/BrantelU.h"
#include "ui/report/ReportView.h"
#include "support/CollisionFileBuilder.h"
#include "support/FakeDialogs.h"
#include "support/TempFolder.h"

using namespace brantel;
using brantel::testing::FakeDialogs;
using brantel::testing::TempFolder;

namespace {

std::string line(const TForm1& form, std::size_t i) { return std::string(form.session.report.lineText(i)); }

// Offers a move next to copy and link, so a test that expects CopyAction also shows that the move
// was passed over.
constexpr Qt::DropActions kFileManagerActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// What the window decided about one event. The defaults read as a refusal, so a test that expects
// a refusal must also make sure the event was sent.
struct Answer {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// A drag from another program as the platform delivers it: to the window,
// which hands it to the widget under the pointer or the nearest parent that
// takes drops.
class Drag {
public:
    // The form must have been shown, as windowHandle() is null before the native window exists.
    // The position is the centre of the target in form coordinates, taken once here.
    Drag(TForm1& form, QWidget* over, const QMimeData& data, Qt::DropActions actions = kFileManagerActions)
        : window_(form.windowHandle()),
          pos_(over->mapTo(&form, over->rect().center())),
          data_(data),
          actions_(actions) {}

    // Has to come before drop(): Qt's widget window picks the receiving widget on enter and
    // ignores a drop that has none.
    Answer enter() {
        QDragEnterEvent event(pos_, actions_, &data_, Qt::LeftButton, Qt::NoModifier);
        return send(event);
    }
    Answer move() {
        QDragMoveEvent event(pos_, actions_, &data_, Qt::LeftButton, Qt::NoModifier);
        return send(event);
    }
    Answer drop() {
        QDropEvent event(QPointF(pos_), actions_, &data_, Qt::LeftButton, Qt::NoModifier);
        return send(event);
    }

private:
    // Enter and move events derive from QDropEvent, so one function serves all three. sendEvent
    // returns after the handlers have run, so the event already carries their answer.
    Answer send(QDropEvent& event) {
        QCoreApplication::sendEvent(window_, &event);
        return {event.isAccepted(), event.dropAction()};
    }

    QWindow* window_;
    QPoint pos_;
    // Held by reference, so the mime data must outlive the Drag.
    const QMimeData& data_;
    Qt::DropActions actions_;
};

}  // namespace

// Qt Test finds its tests through the meta-object: a void function without parameters under
// "private slots" is run as a test, so helpers stay above that line. A slot ending in _data
// supplies the rows for its namesake.
class DragDropTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> folder;
    // Shared with the forms of a test: answers pushed after a form is built still reach it.
    FakeDialogs dialogs;
    std::string barrier;
    std::string dropped;  // x.col, in a folder of its own

    // Keeps the settings in the temporary folder, where a test can read back what closing the form
    // wrote.
    SettingsPlace place() const { return {folder->file("config/Mirelok.ini"), "/opt/brantel/bin/"}; }
    // Returns null if the window is not exposed in time. QVERIFY contains a plain return and
    // cannot be used in a function with a result, so callers check the pointer.
    std::unique_ptr<TForm1> makeShownForm(std::vector<std::string> arguments = {}) {
        auto form = std::make_unique<TForm1>(dialogs, place(), std::move(arguments));
        form->setPumpInterval(0);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
        return form;
    }
    // The barrier record under another name, so the report shows which file was loaded.
    static testing::RecordSpec named(std::string name) {
        testing::RecordSpec r = testing::barrierRecord();
        r.name = std::move(name);
        return r;
    }
    // Keeps the order of the URLs. QMimeData is a QObject and cannot be copied, hence the pointer;
    // the caller holds it for as long as a Drag uses it.
    static std::unique_ptr<QMimeData> urlsOf(const QList<QUrl>& urls) {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }
    QUrl fileUrl(const std::string& path) const { return QUrl::fromLocalFile(QString::fromStdString(path)); }

private slots:
    // The two files lie in different folders, so the folder remembered after a drop can be told
    // from that of barrier.col.
    void init() {
        folder = std::make_unique<TempFolder>();
        dialogs = FakeDialogs();
        barrier = folder->file("barrier.col");
        testing::writeFile(barrier, testing::encodeRecords({testing::barrierRecord()}));
        std::filesystem::create_directories(folder->file("drops"));
        dropped = folder->file("drops/x.col");
        testing::writeFile(dropped, testing::encodeRecords({named("x")}));
    }
    // The forms are locals of the tests and are gone by now, so none outlives its folder.
    void cleanup() { folder.reset(); }

    void dropLoadsAsTheOpenDialogWould() {
        auto form = makeShownForm({barrier});
        QVERIFY(form);
        // Without this the count line is German, as in dropDuringALoadIsRefused, and the English
        // text expected below would not match.
        form->English1->trigger();
        const auto data = urlsOf({fileUrl(dropped)});
        Drag drag(*form, form->Memo1->viewport(), *data);
        const Answer entered = drag.enter();
        QVERIFY(entered.accepted);
        QCOMPARE(entered.action, Qt::CopyAction);
        const Answer taken = drag.drop();
        QVERIFY(taken.accepted);
        QCOMPARE(taken.action, Qt::CopyAction);

        // The only check here that waits: those after it rely on the load being over once the
        // title has changed.
        QTRY_COMPARE(form->windowTitle(), QString("x.col - Brantel 1.0"));
        QCOMPARE(form->CurrentFile, dropped);
        QCOMPARE(line(*form, 0), dropped);
        QCOMPARE(line(*form, 2), std::string("1 collision object(s)"));
        QCOMPARE(line(*form, 7), std::string("Name: x"));
        QCOMPARE(form->session.objects.ObjectsByName.size(), std::size_t{1});
        QCOMPARE(form->prg->value(), form->prg->maximum());
        QVERIFY(form->m1_1->isEnabled());
        QCOMPARE(dialogs.openCalls, 0);

        // The same file through the open dialog gives the same window.
        auto viaDialog = std::make_unique<TForm1>(dialogs, place(), std::vector<std::string>{});
        // This form needs the switch to English too, or the two reports would differ in language.
        viaDialog->English1->trigger();
        dialogs.openAnswers.push_back(QString::fromStdString(dropped));
        viaDialog->m1_1->trigger();
        QCOMPARE(viaDialog->windowTitle(), form->windowTitle());
        QCOMPARE(viaDialog->session.report.WholeText(), form->session.report.WholeText());

        // The open dialog offers the dropped file next, and closing remembers its folder.
        dialogs.openAnswers.push_back(std::nullopt);
        // The empty answer means no file is chosen; the call still records the state the dialog
        // was opened with.
        form->m1_1->trigger();
        QCOMPARE(dialogs.lastOpenState.lastFile, QString::fromStdString(dropped));
        QVERIFY(form->close());
        const std::string settings = testing::readFile(folder->file("config/Mirelok.ini"));
        // The match runs from the key to the line end, so a value that went on to the file name
        // would fail.
        QVERIFY2(settings.find("Brantel=" + folder->file("drops/") + "\r\n") != std::string::npos, settings.c_str());
    }

    void firstLoadableEntryIsLoaded_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("one file") << QStringList{"x.col"} << "x.col";
        QTest::newRow("first of two files") << QStringList{"x.col", "second.col"} << "x.col";
        // second.col stands before x.col here, so the order of the list decides. dir.col has the
        // right ending but is a folder, and missing.col is not created.
        QTest::newRow("folder and missing file passed over")
            << QStringList{"dir.col", "missing.col", "second.col", "x.col"} << "second.col";
        QTest::newRow("remote file passed over") << QStringList{"https://example.org/x.col", "second.col"}
                                                 << "second.col";
        // An empty name means that the drag is refused.
        QTest::newRow("nothing loadable") << QStringList{"dir.col", "missing.col", "https://example.org/x.col"}
                                          << "";
    }
    void firstLoadableEntryIsLoaded() {
        QFETCH(QStringList, entries);
        QFETCH(QString, loaded);
        std::filesystem::create_directories(folder->file("dir.col"));
        testing::writeFile(folder->file("x.col"), testing::encodeRecords({named("x")}));
        testing::writeFile(folder->file("second.col"), testing::encodeRecords({named("second")}));
        QList<QUrl> urls;
        for (const QString& entry : entries) {
            // Entries with "://" stay as they are; the others become file URLs inside the
            // temporary folder.
            urls.append(entry.contains("://") ? QUrl(entry) : fileUrl(folder->file(entry.toStdString())));
        }
        auto form = makeShownForm();
        QVERIFY(form);
        const auto data = urlsOf(urls);
        Drag drag(*form, form->Memo1->viewport(), *data);
        // The answer on enter already depends on whether the list holds something loadable, and
        // the drop must agree with it.
        QCOMPARE(drag.enter().accepted, !loaded.isEmpty());
        QCOMPARE(drag.drop().accepted, !loaded.isEmpty());

        if (loaded.isEmpty()) {
            // Gives a wrongly queued load the chance to run before the form is checked for being
            // empty.
            QCoreApplication::processEvents();
            QCOMPARE(form->windowTitle(), QString("Brantel 1.0"));
            QVERIFY(form->CurrentFile.empty());
            QCOMPARE(form->session.report.LineCount(), std::size_t{0});
            QVERIFY(!form->LoadDroppedFiles(urls));
        } else {
            QTRY_COMPARE(form->windowTitle(), loaded + " - Brantel 1.0");
            QCOMPARE(form->CurrentFile, folder->file(loaded.toStdString()));
            QCOMPARE(line(*form, 0), form->CurrentFile);
        }
        QCOMPARE(dialogs.openCalls, 0);
        QVERIFY(dialogs.errors.isEmpty());
    }

    // A move would let the file manager delete the file it handed over.
    void neverTakenAsAMove_data() {
        QTest::addColumn<Qt::DropActions>("offered");
        QTest::addColumn<Qt::DropAction>("taken");
        // Copy wins where it is offered, then link; IgnoreAction stands for a refusal.
        QTest::newRow("copy, move or link") << kFileManagerActions << Qt::CopyAction;
        QTest::newRow("move or link") << (Qt::MoveAction | Qt::LinkAction) << Qt::LinkAction;
        QTest::newRow("move only") << Qt::DropActions(Qt::MoveAction) << Qt::IgnoreAction;
    }
    void neverTakenAsAMove() {
        QFETCH(Qt::DropActions, offered);
        QFETCH(Qt::DropAction, taken);
        auto form = makeShownForm();
        QVERIFY(form);
        const auto data = urlsOf({fileUrl(dropped)});
        Drag drag(*form, form->Memo1->viewport(), *data, offered);
        const bool wanted = taken != Qt::IgnoreAction;
        const Answer entered = drag.enter();
        QCOMPARE(entered.accepted, wanted);
        // The action is compared only for an accepted event.
        if (wanted) QCOMPARE(entered.action, taken);
        const Answer moved = drag.move();
        QCOMPARE(moved.accepted, wanted);
        if (wanted) QCOMPARE(moved.action, taken);
        const Answer droppedHere = drag.drop();
        QCOMPARE(droppedHere.accepted, wanted);
        if (wanted) QCOMPARE(droppedHere.action, taken);
        QTRY_COMPARE(form->windowTitle(), wanted ? QString("x.col - Brantel 1.0") : QString("Brantel 1.0"));
        QVERIFY(std::filesystem::exists(dropped));
    }

    void textWithoutUrlsIsRefused() {
        auto form = makeShownForm();
        QVERIFY(form);
        QMimeData data;
        // The text is the path of a file that exists, so the refusal comes from the missing URL
        // and not from a missing file.
        data.setText(QString::fromStdString(dropped));
        Drag drag(*form, form->Memo1->viewport(), data);
        QVERIFY(!drag.enter().accepted);
        QVERIFY(!drag.drop().accepted);
        QCoreApplication::processEvents();
        QCOMPARE(form->windowTitle(), QString("Brantel 1.0"));
    }

    // No child on the window keeps a file drop to itself.
    void dropIsTakenAnywhereOnTheWindow_data() {
        QTest::addColumn<QString>("over");
        QTest::newRow("report") << "report";
        QTest::newRow("progress bar") << "progress bar";
        QTest::newRow("menu bar") << "menu bar";
    }
    void dropIsTakenAnywhereOnTheWindow() {
        QFETCH(QString, over);
        auto form = makeShownForm();
        QVERIFY(form);
        // The rows hold names because the widgets exist only once the form is built. The cast
        // gives the branches a common type.
        QWidget* target = over == "report"         ? form->Memo1->viewport()
                          : over == "progress bar" ? static_cast<QWidget*>(form->prg)
                                                   : form->menuBar();
        const auto data = urlsOf({fileUrl(dropped)});
        Drag drag(*form, target, *data);
        QVERIFY(drag.enter().accepted);
        QVERIFY(drag.drop().accepted);
        QTRY_COMPARE(form->windowTitle(), QString("x.col - Brantel 1.0"));
    }

    // A dropped 3D model is converted as the open dialog's would be; while it
    // is, a second drop is refused, and a broken model leaves what was shown.
    void droppedModelIsConverted() {
        const std::string model = folder->file("drops/wedge.obj");
        testing::writeFile(model, "o wedge\nv 0 0 0\nv 2 0 0\nv 0 3 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
        const std::string broken = folder->file("drops/broken.obj");
        // The face refers to vertices 2 and 3, but only one is defined.
        testing::writeFile(broken, "o broken\nv 0 0 0\nf 1 2 3\n");
        auto form = makeShownForm({barrier});
        QVERIFY(form);
        form->English1->trigger();
        const auto data = urlsOf({fileUrl(model)});
        Drag drag(*form, form->Memo1->viewport(), *data);
        QVERIFY(drag.enter().accepted);
        QVERIFY(drag.drop().accepted);
        QCoreApplication::processEvents();  // the load the drop queued
        QVERIFY(form->isConvertingModel());
        const auto other = urlsOf({fileUrl(dropped)});
        Drag meanwhile(*form, form->Memo1->viewport(), *other);
        QVERIFY(!meanwhile.enter().accepted);
        QVERIFY(!meanwhile.drop().accepted);
        // Allows 20 seconds, as a conversion may outlast the default wait of QTRY_VERIFY.
        QTRY_VERIFY_WITH_TIMEOUT(!form->isConvertingModel(), 20000);
        QCOMPARE(form->windowTitle(), QString("wedge.obj - Brantel 1.0"));
        QCOMPARE(form->CurrentFile, model);
        QCOMPARE(line(*form, 0), model);
        QCOMPARE(line(*form, 2), std::string("1 collision object(s)"));
        QCOMPARE(line(*form, 7), std::string("Name: wedge"));
        QCOMPARE(dialogs.openCalls, 0);
        QCOMPARE(form->open.lastFile, QString::fromStdString(model));

        // A copy taken before the bad drop, to compare with the report afterwards.
        const std::string shown(form->session.report.WholeText());
        const auto bad = urlsOf({fileUrl(broken)});
        Drag badDrag(*form, form->Memo1->viewport(), *bad);
        QVERIFY(badDrag.enter().accepted);
        QVERIFY(badDrag.drop().accepted);
        // Waits for the error message, since a failed conversion changes neither title nor report
        // that could be polled.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.errors.size(), 1, 20000);
        QVERIFY2(dialogs.errors[0].startsWith("Cannot convert the 3D model: "), qPrintable(dialogs.errors[0]));
        QCOMPARE(std::string(form->session.report.WholeText()), shown);
        QCOMPARE(form->windowTitle(), QString("wedge.obj - Brantel 1.0"));
        QCOMPARE(form->CurrentFile, model);
    }

    void dropDuringALoadIsRefused() {
        testing::writeFile(barrier, testing::encodeRecords({testing::barrierRecord(), named("second")}));
        auto form = makeShownForm();
        QVERIFY(form);
        const auto data = urlsOf({fileUrl(dropped)});
        Drag drag(*form, form->Memo1->viewport(), *data);
        // The drag enters before the load starts and is dropped while it runs.
        QVERIFY(drag.enter().accepted);
        dialogs.openAnswers.push_back(QString::fromStdString(barrier));
        int pumpsSeen = 0;
        bool loadingThen = false;
        Answer movedThen, droppedThen;
        // Starts as true, so the check below fails unless the direct call ran and was refused.
        bool directThen = true;
        // Queued before the load starts, so it fires when the load lets events through. By then
        // the drag has already been accepted on enter, and move and drop have to refuse by
        // themselves.
        QTimer::singleShot(0, form.get(), [&] {
            ++pumpsSeen;
            loadingThen = form->isLoading();
            movedThen = drag.move();
            droppedThen = drag.drop();
            directThen = form->LoadDroppedFiles({fileUrl(dropped)});
        });
        form->m1_1->trigger();
        // Compared right after trigger() without waiting, which proves that the timer fired inside
        // the load.
        QCOMPARE(pumpsSeen, 1);
        QVERIFY(loadingThen);
        QVERIFY(!movedThen.accepted);
        QVERIFY(!droppedThen.accepted);
        QVERIFY(!directThen);

        QTest::qWait(20);  // a drop taken by mistake would load now
        QCOMPARE(form->windowTitle(), QString("barrier.col - Brantel 1.0"));
        QCOMPARE(form->CurrentFile, barrier);
        QCOMPARE(line(*form, 0), barrier);
        // Two objects come from barrier.col, rewritten above with a second record; x.col would
        // give one.
        QCOMPARE(line(*form, 2), std::string("2 Kollisionsobjekt(e)"));

        // Once the load is over the same drop is welcome.
        Drag again(*form, form->Memo1->viewport(), *data);
        QVERIFY(again.enter().accepted);
        QVERIFY(again.drop().accepted);
        QTRY_COMPARE(form->windowTitle(), QString("x.col - Brantel 1.0"));
        // The one call is the load of barrier.col; the drops opened no dialog.
        QCOMPARE(dialogs.openCalls, 1);
    }
};

// The moc include below belongs to this macro's class: Q_OBJECT is used in a source file, so its
// meta-object code has to be compiled in here.
QTEST_MAIN(DragDropTest)
#include "DragDropTest.moc"
