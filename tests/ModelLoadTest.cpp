#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

#include "make/MadeRecord.h"
#include "make/ModelToCollisionFile.h"
#include "support/CollisionFileBuilder.h"
#include "support/FakeDialogs.h"
#include "support/FileBytes.h"
#include "support/GeometryFixture.h"
#include "support/TempFolder.h"
#include "ui/common/QtUserDialogs.h"
#include "ui/main/BrantelU.h"
#include "ui/main/CheckDialog.h"
#include "ui/main/CompareWindow.h"
#include "ui/geometry/GeometryWindow.h"

using namespace brantel;
using brantel::testing::FakeDialogs;
using brantel::testing::TempFolder;

namespace {

// Two objects: a unit cube whose top and bottom are of one material and its
// sides of another (8 vertices, 12 faces once joined and triangulated), and a
// plank of one quad.
constexpr const char* kCrates =
    "mtllib crates.mtl\n"
    "o crate\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "usemtl surface_5\n"
    "f 1 4 3 2\nf 5 6 7 8\n"
    "usemtl surface_7\n"
    "f 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n"
    "o plank\n"
    "v 3 0 0\nv 5 0 0\nv 5 0.5 0\nv 3 0.5 0\n"
    "f 9 10 11 12\n";
constexpr const char* kCratesMaterials = "newmtl surface_5\nKd 1 0 0\nnewmtl surface_7\nKd 0 1 0\n";

std::string line(const TForm1& form, std::size_t i) { return std::string(form.session.report.lineText(i)); }

struct NoWarnings final : MakeMessages {
    void warning(std::string_view, const Problem&) override {}
};

// Every file below `path`, folders left out.
std::vector<std::string> filesUnder(const std::string& path) {
    std::vector<std::string> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
        if (!entry.is_directory()) files.push_back(entry.path().string());
    }
    return files;
}

}  // namespace

class ModelLoadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> folder;
    FakeDialogs dialogs;
    std::string barrier, crates, temporary;
    QByteArray savedTmpdir;

    SettingsPlace place() const { return {folder->file("config/Mirelok.ini"), "/opt/brantel/bin/"}; }
    std::unique_ptr<TForm1> makeForm(std::vector<std::string> arguments = {}) {
        auto form = std::make_unique<TForm1>(dialogs, place(), std::move(arguments));
        form->setPumpInterval(0);
        return form;
    }
    // Loads `path` through File > Load and waits until a conversion, if any, has ended.
    bool load(TForm1& form, const std::string& path) {
        dialogs.openAnswers.push_back(QString::fromStdString(path));
        form.m1_1->trigger();
        return QTest::qWaitFor([&] { return !form.isConvertingModel(); }, 20000);
    }
    // The English report of a collision file, as a window of its own loads it.
    std::string reportOf(const std::string& path) {
        FakeDialogs quiet;
        TForm1 form(quiet, place(), {path});
        form.English1->trigger();
        form.LoadCollisionFile(false);
        return std::string(form.session.report.WholeText());
    }
    std::string reportWithoutFirstLine(const TForm1& form) const {
        const std::string text(form.session.report.WholeText());
        return text.substr(text.find('\n'));
    }

private slots:
    void init() {
        folder = std::make_unique<TempFolder>();
        dialogs = FakeDialogs();
        barrier = folder->file("barrier.col");
        testing::writeFile(barrier, testing::encodeRecords({testing::barrierRecord()}));
        std::filesystem::create_directories(folder->file("models"));
        crates = folder->file("models/crates.obj");
        testing::writeFile(crates, kCrates);
        testing::writeFile(folder->file("models/crates.mtl"), kCratesMaterials);
        // The window's own temporary files go here, to be counted.
        temporary = folder->file("tmp");
        std::filesystem::create_directories(temporary);
        savedTmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(temporary));
    }
    void cleanup() {
        qputenv("TMPDIR", savedTmpdir);
        folder.reset();
    }

    // The collision-file choices the dialog always had come first, the first
    // of them chosen; the models' choice after them. Check's partner and the
    // collision-file save offer collision files only.
    void modelFilterFollowsTheCollisionFileFilter() {
        auto form = makeForm();
        const struct {
            int language;
            QString collision, models;
        } cases[] = {
            {0, "Kollisionsdateien|*.col|Alle Dateien|*.*", QString::fromUtf8("3D-Modelle|")},
            {1, "Collision files|*.col|All files|*.*", "3D models|"},
        };
        for (const auto& c : cases) {
            form->SetLanguage(c.language);
            QVERIFY2(form->open.filter.startsWith(c.collision + "|" + c.models), qPrintable(form->open.filter));
            QCOMPARE(form->collisionSave.filter, c.collision);
            const QStringList shown = QtNameFilters(form->open.filter);
            QCOMPARE(shown.size(), 3);
            for (const char* pattern : {"*.obj", "*.stl", "*.ply", "*.gltf", "*.glb", "*.dae", "*.fbx", "*.3ds"}) {
                QVERIFY2(shown[2].split(QRegularExpression("[ ()]")).contains(pattern), qPrintable(shown[2]));
            }
            QVERIFY(!shown[2].contains("*.col"));
        }
        QCOMPARE(form->open.filterIndex, 0);
        load(*form, barrier);
        dialogs.openAnswers.push_back(QString::fromStdString(barrier));
        form->m5_3->trigger();
        QCOMPARE(dialogs.lastOpenState.filter, form->collisionSave.filter);
    }

    // The report, object index and title are those of the records brantel-make
    // writes for the model, under the model's name.
    void modelLoadsAsItsCollisionRecords() {
        const std::string made = folder->file("made.col");
        NoWarnings quiet;
        const ConvertedModel counts = WriteModelAsCollisionFile(crates, made, quiet);
        QCOMPARE(counts.records, std::uint64_t{2});

        auto form = makeForm();
        form->English1->trigger();
        QVERIFY(load(*form, crates));
        QVERIFY(dialogs.errors.isEmpty());
        QCOMPARE(form->windowTitle(), QString("crates.obj - Brantel 1.0"));
        QCOMPARE(form->CurrentFile, crates);
        QCOMPARE(line(*form, 0), crates);
        QCOMPARE(line(*form, 1), std::to_string(std::filesystem::file_size(made)) + " Byte");
        QCOMPARE(line(*form, 2), std::string("2 collision object(s)"));
        QCOMPARE(reportWithoutFirstLine(*form), reportOf(made).substr(reportOf(made).find('\n')));
        const std::string report(form->session.report.WholeText());
        QVERIFY(report.find("Vertex count: 8\r\n") != std::string::npos);
        QVERIFY(report.find("Face count: 12\r\n") != std::string::npos);
        const auto& byName = form->session.objects.ObjectsByName;
        QCOMPARE(byName.size(), std::size_t{2});
        QCOMPARE(line(*form, static_cast<std::size_t>(std::int64_t{byName[0].NameLine})), std::string("Name: crate"));
        QCOMPARE(line(*form, static_cast<std::size_t>(std::int64_t{byName[1].NameLine})), std::string("Name: plank"));
        QCOMPARE(form->prg->value(), form->prg->maximum());
        QVERIFY(form->m1_1->isEnabled());
        QVERIFY(form->m1_4->isEnabled());

        // The records the window reads are the converted ones, under the model's name.
        QVERIFY(form->recordsFile() != crates);
        QCOMPARE(testing::readFile(form->recordsFile()), testing::readFile(made));
        QCOMPARE(std::filesystem::path(form->recordsFile()).filename().string(), std::string("crates.obj"));
        QVERIFY(form->recordsFile().starts_with(temporary + "/"));

        // The geometry window reads its objects from them.
        form->m5_1Click();
        GeometryWindow* geometry = form->geometryWindow();
        QVERIFY(geometry);
        ReportText& text = form->session.report;
        const std::int64_t face = testing::lineStartingWith(
            text, "F 011", static_cast<std::size_t>(testing::lineStartingWith(text, "Name: crate")));
        QVERIFY(face > 0);
        text.SetSelectionStart(text.lineStart(static_cast<std::size_t>(face)) + 2);
        QCoreApplication::processEvents();
        QTRY_VERIFY(geometry->scene());
        QCOMPARE(geometry->windowTitle(), QString("crate - Geometry"));
        QCOMPARE(geometry->highlight().element, (ElementRef{geometry::PickKind::Face, 11}));

        // Save as collision file writes those records, but never over the model.
        const std::string saved = folder->file("saved.col");
        dialogs.saveAnswers.push_back(QString::fromStdString(saved));
        form->m1_4->trigger();
        QCOMPARE(testing::readFile(saved), testing::readFile(made));
        dialogs.saveAnswers.push_back(QString::fromStdString(crates));
        form->m1_4->trigger();
        QCOMPARE(dialogs.errors.size(), 1);
        QCOMPARE(testing::readFile(crates), std::string(kCrates));
    }

    // The conversion runs on a thread of its own: the window returns to its
    // events at once, still showing the file before, until the records are in.
    void conversionLeavesTheWindowToItsEvents() {
        auto form = makeForm({barrier});
        const std::string before(form->session.report.WholeText());
        dialogs.openAnswers.push_back(QString::fromStdString(crates));
        bool turnedWhileConverting = false;
        QTimer::singleShot(0, form.get(), [&] { turnedWhileConverting = form->isConvertingModel(); });
        form->m1_1->trigger();
        QVERIFY(form->isConvertingModel());
        QVERIFY(!form->m1_1->isEnabled());
        QCOMPARE(std::string(form->session.report.WholeText()), before);
        // A second load waits for the first.
        form->LoadCollisionFile(true);
        QCOMPARE(dialogs.openCalls, 1);
        QVERIFY(!form->LoadDroppedFiles({QUrl::fromLocalFile(QString::fromStdString(barrier))}));
        QTRY_VERIFY_WITH_TIMEOUT(!form->isConvertingModel(), 20000);
        QVERIFY(turnedWhileConverting);
        QCOMPARE(line(*form, 0), crates);
    }

    // A modal dialog runs its own event loop: the records wait until it has
    // closed, since it may hold the report or the object index.
    void recordsWaitForAModalDialog() {
        auto form = makeForm({barrier});
        const std::string before(form->session.report.WholeText());
        dialogs.openAnswers.push_back(QString::fromStdString(crates));
        form->m1_1->trigger();
        QDialog modal(form.get());
        bool untouchedWhileOpen = false;
        QTimer::singleShot(0, &modal, [&] {
            QTest::qWait(500);  // time enough for the conversion itself
            untouchedWhileOpen = form->isConvertingModel() && std::string(form->session.report.WholeText()) == before;
            modal.accept();
        });
        modal.exec();
        QVERIFY(untouchedWhileOpen);
        QTRY_VERIFY_WITH_TIMEOUT(!form->isConvertingModel(), 20000);
        QCOMPARE(line(*form, 0), crates);
    }

    // A model that cannot be converted says why, in the window's language, and
    // the file shown before stays: report, title, object index, records.
    void brokenModelKeepsThePreviousFile() {
        const std::string broken = folder->file("models/broken.obj");
        testing::writeFile(broken, "o broken\nv 0 0 0\nv 1 0 0\nf 1 2 7\n");
        const std::string points = folder->file("models/points.obj");
        testing::writeFile(points, "o points\nv 0 0 0\nv 1 0 0\nv 1 1 0\n");
        const std::string flat = folder->file("models/flat.stl");
        testing::writeFile(flat, "solid flat\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                                 "vertex 2 0 0\nendloop\nendfacet\nendsolid flat\n");
        const struct {
            std::string model;
            int language;
            QString error;
        } cases[] = {
            {broken, 1, "Cannot convert the 3D model: " + QString::fromStdString(broken) + ":0: model: cannot be read: "},
            {broken, 0, QString::fromUtf8("Das 3D-Modell lässt sich nicht umwandeln: ") + QString::fromStdString(broken)},
            {points, 1, "The 3D model " + QString::fromStdString(points) + " holds no faces, spheres or boxes."},
            {points, 0,
             QString::fromUtf8("Das 3D-Modell ") + QString::fromStdString(points) +
                 QString::fromUtf8(" enthält keine Flächen, Kugeln oder Quader.")},
            {flat, 1, "The 3D model " + QString::fromStdString(flat) + " holds no faces, spheres or boxes."},
        };
        for (const auto& c : cases) {
            dialogs = FakeDialogs();
            auto form = makeForm({barrier});
            form->SetLanguage(c.language);
            const std::string before(form->session.report.WholeText());
            const QString title = form->windowTitle();
            QVERIFY(load(*form, c.model));
            QCOMPARE(dialogs.errors.size(), 1);
            QVERIFY2(dialogs.errors[0].startsWith(c.error), qPrintable(dialogs.errors[0]));
            QCOMPARE(std::string(form->session.report.WholeText()), before);
            QCOMPARE(form->windowTitle(), title);
            QCOMPARE(form->CurrentFile, barrier);
            QCOMPARE(form->recordsFile(), barrier);
            QCOMPARE(form->session.objects.ObjectsByName.size(), std::size_t{1});
            QCOMPARE(form->prg->value(), form->prg->maximum());
            QVERIFY(form->m1_1->isEnabled());
            QVERIFY(form->m1_4->isEnabled());
            QCOMPARE(filesUnder(temporary), std::vector<std::string>());
        }
    }

    // Check and Compare read the converted records; their places lead into
    // the model's report.
    void checkAndCompareReadTheConvertedRecords() {
        const std::string made = folder->file("made.col");
        NoWarnings quiet;
        WriteModelAsCollisionFile(crates, made, quiet);
        auto form = makeForm();
        form->English1->trigger();
        QVERIFY(load(*form, crates));

        form->m5_2->trigger();
        CheckDialog* check = form->checkDialog;
        QVERIFY(check);
        QVERIFY(QTest::qWaitFor([&] { return !check->isRunning(); }, 10000));
        QApplication::processEvents();
        QCOMPARE(check->path(), form->recordsFile());
        QCOMPARE(check->windowTitle(), QString("Check file - crates.obj"));
        QCOMPARE(check->findChild<QLabel*>("status")->text(), QString("0 rows \u2013 No problems found."));

        // The same records: no differences. A file with the plank moved: one.
        const auto compareWith = [&](const std::string& other) -> CompareWindow* {
            dialogs.openAnswers.push_back(QString::fromStdString(other));
            form->m5_3->trigger();
            CompareWindow* window = form->compareWindow;
            if (!window || !QTest::qWaitFor([&] { return !window->isRunning(); }, 10000)) return nullptr;
            QApplication::processEvents();
            return window;
        };
        CompareWindow* same = compareWith(made);
        QVERIFY(same);
        QCOMPARE(same->loadedPath(), form->recordsFile());
        QCOMPARE(same->findChild<QLabel*>("status")->text(), QString("0 rows \u2013 No differences."));
        const std::string moved = folder->file("moved.obj");
        testing::writeFile(moved, std::string(kCrates).replace(std::string(kCrates).find("v 5 0.5 0"), 9, "v 5 0.6 0"));
        const std::string other = folder->file("other.col");
        WriteModelAsCollisionFile(moved, other, quiet);
        CompareWindow* changed = compareWith(other);
        QVERIFY(changed);
        const QAbstractItemModel& rows = *changed->findChild<QTableView*>("table")->model();
        QVERIFY(rows.rowCount() > 0);
        for (int r = 0; r < rows.rowCount(); ++r) QCOMPARE(rows.index(r, 1).data().toString(), QString("'plank'"));
    }

    // The converted records live as long as they are shown: another load, a
    // failed conversion's leftovers and the window's end leave nothing behind.
    void temporaryFilesGoWithWhatIsShown() {
        auto form = makeForm();
        QVERIFY(load(*form, crates));
        const std::string first = form->recordsFile();
        QVERIFY(std::filesystem::exists(first));
        QCOMPARE(filesUnder(temporary).size(), std::size_t{1});

        QVERIFY(load(*form, crates));  // the same model again: a fresh copy, the old one gone
        QVERIFY(form->recordsFile() != first);
        QVERIFY(!std::filesystem::exists(first));
        QCOMPARE(filesUnder(temporary).size(), std::size_t{1});

        QVERIFY(load(*form, barrier));
        QCOMPARE(form->recordsFile(), barrier);
        QVERIFY(filesUnder(temporary).empty());

        QVERIFY(load(*form, crates));
        QCOMPARE(filesUnder(temporary).size(), std::size_t{1});
        form.reset();
        QVERIFY(std::filesystem::is_empty(temporary));

        // Closed while converting: the work ends with the window.
        form = makeForm();
        dialogs.openAnswers.push_back(QString::fromStdString(crates));
        form->m1_1->trigger();
        QVERIFY(form->isConvertingModel());
        QVERIFY(form->close());
        QVERIFY(!form->isConvertingModel());
        form.reset();
        QVERIFY(std::filesystem::is_empty(temporary));
    }

    // Where the converted records cannot be written, the model is not shown
    // and nothing is left; a model's name with every character a file name
    // can carry in this locale passes through.
    void hostileTemporaryPlaces() {
        const auto failsAndKeeps = [&](const std::function<void()>& before, const std::function<void()>& after,
                                       const QString& error) {
            dialogs = FakeDialogs();
            auto form = makeForm({barrier});
            form->English1->trigger();
            const std::string shown(form->session.report.WholeText());
            before();
            const bool ended = load(*form, crates);
            after();
            QVERIFY(ended);
            QCOMPARE(dialogs.errors.size(), 1);
            QVERIFY2(dialogs.errors[0].startsWith(error), qPrintable(dialogs.errors[0]));
            QCOMPARE(std::string(form->session.report.WholeText()), shown);
            QCOMPARE(form->windowTitle(), QString("barrier.col - Brantel 1.0"));
            QCOMPARE(filesUnder(temporary), std::vector<std::string>());
        };
        // A file-size limit below the records' size.
        rlimit old{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 64;
        failsAndKeeps([&] { ::setrlimit(RLIMIT_FSIZE, &small); }, [&] { ::setrlimit(RLIMIT_FSIZE, &old); },
                      "Cannot convert the 3D model: Stream write error.");
        // A $TMPDIR that is not there: /tmp takes the records, and they go with the window.
        {
            qputenv("TMPDIR", QByteArray::fromStdString(folder->file("missing")));
            auto form = makeForm();
            const bool loaded = load(*form, crates);
            qputenv("TMPDIR", QByteArray::fromStdString(temporary));
            QVERIFY(loaded);
            const std::string records = form->recordsFile();
            QVERIFY2(records.starts_with("/tmp/brantel-"), records.c_str());
            form.reset();
            QVERIFY(!std::filesystem::exists(std::filesystem::path(records).parent_path().parent_path()));
        }

        std::string name;
        for (int c = 1; c < 128; ++c) {
            if (c != '/') name += static_cast<char>(c);
        }
        name += "\xC3\xA4\xE2\x82\xAC.obj";
        const std::string odd = folder->file("models/" + name);
        testing::writeFile(odd, kCrates);
        dialogs = FakeDialogs();
        auto form = makeForm();
        QVERIFY(load(*form, odd));
        QVERIFY(dialogs.errors.isEmpty());
        QCOMPARE(form->windowTitle(), QFile::decodeName(name.c_str()) + " - Brantel 1.0");
        QCOMPARE(line(*form, 0), odd);
        QCOMPARE(std::filesystem::path(form->recordsFile()).filename().string(), name);
        QVERIFY(load(*form, barrier));
        QCOMPARE(filesUnder(temporary), std::vector<std::string>());

        // A named pipe with a model's name is no model: opening it to look
        // would wait for a writer. It goes to the collision-file load.
        const std::string pipe = folder->file("models/pipe.obj");
        QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
        dialogs.openAnswers.push_back(QString::fromStdString(pipe));
        form->m1_1->trigger();
        QVERIFY(!form->isConvertingModel());
        QCOMPARE(form->CurrentFile, pipe);
        QCOMPARE(line(*form, 0), pipe);
    }

    // The program ended by SIGTERM while it shows a model, or converts one,
    // leaves no records behind (its empty folders may stay).
    void terminationLeavesNoRecords() {
        for (const bool converting : {false, true}) {
            std::string model = crates;
            if (converting) {
                // Large enough that the signal finds the work still running.
                std::string big = "o big\n";
                for (int i = 0; i < 200000; ++i) {
                    big += "v " + std::to_string(i) + " 0 0\nv " + std::to_string(i) + " 1 0\nv " + std::to_string(i) +
                           " 0 1\nf -3 -2 -1\n";
                }
                model = folder->file("models/big.obj");
                testing::writeFile(model, big);
            }
            QProcess window;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("QT_QPA_PLATFORM", "offscreen");
            environment.insert("TMPDIR", QString::fromStdString(temporary));
            environment.insert("HOME", QString::fromStdString(folder->path()));
            environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folder->file("config")));
            window.setProcessEnvironment(environment);
            window.start(BRANTEL_WINDOW_EXE, {QString::fromStdString(model)});
            QVERIFY(window.waitForStarted());
            // Converting: its folder is made; shown: the records are in place.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    if (converting) return std::filesystem::exists(temporary + "/") && !std::filesystem::is_empty(temporary);
                    return !filesUnder(temporary).empty() &&
                           std::filesystem::path(filesUnder(temporary).front()).filename() == "crates.obj";
                },
                20000));
            QTest::qWait(converting ? 50 : 200);
            QCOMPARE(::kill(static_cast<pid_t>(window.processId()), SIGTERM), 0);
            QVERIFY(window.waitForFinished(20000));
            QCOMPARE(window.exitStatus(), QProcess::CrashExit);  // ended by the signal
            QCOMPARE(filesUnder(temporary), std::vector<std::string>());
            std::filesystem::remove_all(temporary);
            std::filesystem::create_directories(temporary);
        }
    }

    // The folder remembered is the model's; a model named on the command line
    // is loaded too.
    void modelFolderIsRememberedAndArgumentsMayNameModels() {
        {
            auto form = makeForm();
            QVERIFY(load(*form, crates));
            QVERIFY(form->close());
        }
        const std::string settings = testing::readFile(folder->file("config/Mirelok.ini"));
        QVERIFY2(settings.find("Brantel=" + folder->file("models/") + "\r\n") != std::string::npos, settings.c_str());

        auto form = makeForm({crates});
        QVERIFY(form->isConvertingModel());
        QTRY_VERIFY_WITH_TIMEOUT(!form->isConvertingModel(), 20000);
        QCOMPARE(form->windowTitle(), QString("crates.obj - Brantel 1.0"));
        QCOMPARE(line(*form, 2), std::string("2 Kollisionsobjekt(e)"));
        QCOMPARE(form->open.folder, QString::fromStdString(folder->file("models")));
    }
};

QTEST_MAIN(ModelLoadTest)
#include "ModelLoadTest.moc"
