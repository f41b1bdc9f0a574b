/*
 * Runs a file check on a background job and lists its findings in a table, in the user's language.
 * A new check cancels the old one and empties the list; the worker then reads the file, and a sink
 * turns its problems into rows, which takeResults moves into the model. Rows keep the English text
 * of a problem; the translated text is made when a cell is first asked for, by matching the
 * English against catalogue entries turned into patterns. Choosing a row emits its problem, so
 * that the owner can show the place.
 */
#include "ui/main/CheckDialog.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "base/Paths.h"
#include "check/FileCheck.h"
#include "format/FileReader.h"
#include "locale/MessageCatalogue.h"
#include "ui/common/Windows1252.h"

namespace brantel {
namespace {

QString Text(Msg key, int language) { return decodeWindows1252(MessageCatalogue(key, language)); }

// Rows taken per turn of the window's event loop: a few milliseconds' work.

// The check writes its problems in English for scripts; the list shows them
// in the user's language. Each English form is a catalogue entry with %1..%4
// for the values, tried in this order (the specific before the general).
constexpr Msg kProblemForms[] = {
    Msg::CheckSameName,         Msg::CheckRadiusNotFinite,  Msg::CheckRadiusNegative,
    Msg::CheckCenterNotFinite,  Msg::CheckMinimumNotFinite, Msg::CheckMaximumNotFinite,
    Msg::CheckMinimumExceedsMaximum, Msg::CheckExceedsMaximum, Msg::CheckNotFinite,
    Msg::CheckNegative,         Msg::CheckAxisNotFinite,    Msg::CheckNegativeCount,
    Msg::CheckCountTooLarge,    Msg::CheckOutsideBox,       Msg::CheckOutsideSphere,
    Msg::CheckCornerBeyond,     Msg::CheckSameCorners,      Msg::CheckZeroArea,
    Msg::CheckNotZero,          Msg::CheckSizeMismatch,     Msg::CheckFileEndsInField,
    Msg::CheckNoRecordTag,      Msg::CheckTooFewTrailing,   Msg::CheckMoreInRecord,
};

// Pairs the pattern that recognises an English problem text with the catalogue entry that gives
// the same sentence in another language.
struct ProblemForm {
    QRegularExpression english;
    Msg key;
};

// Built once, on first use, as compiling the patterns is work not worth repeating for each row.
// The order of kProblemForms is kept, because the first match wins.
const std::vector<ProblemForm>& ProblemForms() {
    static const std::vector<ProblemForm> forms = [] {
        std::vector<ProblemForm> list;
        for (const Msg key : kProblemForms) {
            // The words as they are, each %N a value.
            static const QRegularExpression placeholder(QStringLiteral("%[1-4]"));
            // An entry of the shape "a %1 b %2" splits into "a ", " b " and "", and becomes ^a
            // (.+?) b (.+?)$. Captures are numbered by position, so the English entry must hold
            // its placeholders in rising order, starting at %1, for capture n to belong to %n.
            QStringList words = Text(key, kEnglish).split(placeholder);
            // Brackets, dots and the like in the sentence must match themselves, not act as
            // pattern syntax.
            for (QString& part : words) part = QRegularExpression::escape(part);
            const QString pattern = words.join(QStringLiteral("(.+?)"));
            list.push_back({QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")), key});
        }
        return list;
    }();
    return forms;
}

// A value taken over from the English text: the plural words of the sections
// and the names of values that are not finite are words too.
QString ValueIn(const QString& value, int language) {
    constexpr Msg words[] = {Msg::CompareSpheres,          Msg::CompareBoxes,       Msg::CompareVertices,
                             Msg::CompareFaces,            Msg::CheckValueSignallingNaN, Msg::CheckValueInfinity,
                             Msg::CheckValueMinusInfinity};
    for (const Msg key : words) {
        // The whole value must equal the English word; a number or a name falls through and is
        // returned unchanged.
        if (value == Text(key, kEnglish)) return Text(key, language);
    }
    return value;
}

// The problem in `language`; the English text as it is when no form fits.
QString ProblemText(const std::string& english, int language) {
    const QString text = QString::fromStdString(english);
    if (language == kEnglish) return text;
    for (const ProblemForm& form : ProblemForms()) {
        const QRegularExpressionMatch match = form.english.match(text);
        if (!match.hasMatch()) continue;
        QString out = Text(form.key, language);
        // Backwards, so that %1 does not take the front of a %10.
        for (int n = match.lastCapturedIndex(); n >= 1; --n) {
            out.replace(QStringLiteral("%") + QString::number(n), ValueIn(match.captured(n), language));
        }
        return out;
    }
    return text;
}

// A problem inside an element reads as the section's word and the element's number, such as the
// word for a box followed by 12. Otherwise the field's name is looked up in the table, and one
// that is not there is shown as it is.
QString WhereText(const Problem& problem, int language) {
    if (problem.inElement) {
        // Indexed by SectionNumber, so the order here must be that of the section numbers.
        constexpr Msg elements[] = {Msg::CompareSphere, Msg::CompareBox, Msg::CompareVertex, Msg::CompareFace};
        return Text(elements[SectionNumber(problem.section)], language) + u' ' + QString::number(problem.element);
    }
    static constexpr std::pair<std::string_view, Msg> kFields[] = {
        {"name", Msg::CheckWhereName},
        {"size", Msg::CheckWhereSize},
        {"radius", Msg::CheckWhereRadius},
        {"center", Msg::CheckWhereCenter},
        {"minimum", Msg::CheckWhereMinimum},
        {"maximum", Msg::CheckWhereMaximum},
        {"unknownValue", Msg::CheckWhereUnknownValue},
        {kSectionWords[0].count, Msg::CheckWhereSphereCount},
        {kSectionWords[1].count, Msg::CheckWhereBoxCount},
        {kSectionWords[2].count, Msg::CheckWhereVertexCount},
        {kSectionWords[3].count, Msg::CheckWhereFaceCount},
        {"file", Msg::CheckWhereFile},
        {"record", Msg::CheckWhereRecord},
    };
    for (const auto& [word, key] : kFields) {
        if (problem.where == word) return Text(key, language);
    }
    return QString::fromStdString(problem.where);
}

}  // namespace

// The problems as rows: object, name, where, problem, byte offset.
class ProblemModel final : public FindingsModel {
public:
    enum Column { Object, Name, Where, What, Offset, ColumnCount };

    std::string fileName;

    // With 100 rows listed and 50 new ones, the view is told of rows 100 to 149. An empty batch
    // has to return early, since its last row would lie before its first.
    void append(std::vector<CheckRow> rows) {
        if (rows.empty()) return;
        const auto first = static_cast<int>(rows_.size());
        beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
        for (CheckRow& row : rows) rows_.push_back(std::move(row));
        // Both caches keep the length of rows_, because problemText indexes them without a check.
        // The new entries are null strings, which mean not yet translated.
        for (auto& cache : problemText_) cache.resize(rows_.size());
        endInsertRows();
    }
    // Empties the list and hands over the rows, for another thread to free.
    std::vector<CheckRow> release() {
        beginResetModel();
        std::vector<CheckRow> rows = std::move(rows_);
        rows_.clear();
        for (auto& cache : problemText_) std::vector<QString>().swap(cache);
        endResetModel();
        return rows;
    }
    const CheckRow& row(std::size_t i) const { return rows_.at(i); }

    std::size_t count() const override { return rows_.size(); }
    // The summary row is written in English here, whatever the window's language; data() gives its
    // translated form.
    std::string line(std::size_t i) const override {
        const CheckRow& row = rows_.at(i);
        if (row.notListed == 0) return ProblemLine(fileName, row.problem);
        return fileName + ": " + std::to_string(row.notListed) + " more problems are not listed";
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        constexpr Msg headers[] = {Msg::CheckColumnObject, Msg::CheckColumnName, Msg::CheckColumnWhere,
                                   Msg::CheckColumnProblem, Msg::CheckColumnOffset};
        return section >= 0 && section < ColumnCount ? Text(headers[section], language()) : QVariant();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
        const auto i = static_cast<std::size_t>(index.row());
        const CheckRow& row = rows_[i];
        const Problem& p = row.problem;
        // Under this role the object and offset columns give plain numbers, so that 9 sorts before
        // 10. The summary row gives the largest value there and so comes last in ascending order.
        // The other columns give the same text as for display.
        const bool sortKey = role == Qt::UserRole;
        if (role == Qt::TextAlignmentRole) {
            return index.column() == Object || index.column() == Offset ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                                        : QVariant();
        }
        if (role != Qt::DisplayRole && !sortKey) return {};
        const bool summary = row.notListed > 0;
        switch (index.column()) {
            case Object:
                if (sortKey) return summary ? std::numeric_limits<qint64>::max() : qint64{p.record};
                return p.record > 0 && !summary ? QVariant(p.record) : QVariant(QString());
            case Name:
                return p.record > 0 && !summary ? decodeWindows1252(p.name) : QString();
            case Where:
                return summary ? QString() : WhereText(p, language());
            case What:
                if (summary) return Text(Msg::ListMoreProblems, language()).arg(row.notListed);
                return problemText(i);
            case Offset:
                // The summary row stands for problems all over the file: no one offset.
                if (sortKey) return summary ? std::numeric_limits<qulonglong>::max() : qulonglong{p.offset};
                return summary ? QVariant(QString()) : QVariant(qulonglong{p.offset});
            default:
                return {};
        }
    }

private:
    // Each language has its own cache, so switching the language needs no clearing; language()
    // must be 0 or 1. The reference holds only until append or release changes the cache.
    const QString& problemText(std::size_t i) const {
        QString& cached = problemText_[static_cast<std::size_t>(language())][i];
        if (cached.isNull()) cached = ProblemText(rows_[i].problem.text, language());
        return cached;
    }

    std::vector<CheckRow> rows_;
    mutable std::array<std::vector<QString>, 2> problemText_;
};

namespace {

// Hands the problems over as found; past the list's limit only counts them.
class DeliveringSink final : public ProblemSink {
public:
    explicit DeliveringSink(BackgroundJob<CheckRow>& job) : job_(job) {}
    void problem(const Problem& p) override {
        // With five problems more than kMaxListed, kMaxListed rows are delivered one by one and
        // finish() adds a single row whose notListed is 5. This bounds the list however broken the
        // file is.
        if (listed_ < CheckDialog::kMaxListed) {
            ++listed_;
            job_.deliver(CheckRow{p, 0});
        } else {
            ++notListed_;
        }
    }
    // To be called once, after the check has returned, as the count is complete only then.
    void finish() {
        if (notListed_ > 0) job_.deliver(CheckRow{Problem{}, notListed_});
    }

private:
    BackgroundJob<CheckRow>& job_;
    std::size_t listed_ = 0;
    std::uint64_t notListed_ = 0;
};

}  // namespace

CheckDialog::CheckDialog(UserDialogs& dialogs, QWidget* owner) : CheckDialog(new ProblemModel, dialogs, owner) {}

// The same model goes to the base class and into model_, which keeps its full type for release,
// row and fileName.
CheckDialog::CheckDialog(ProblemModel* model, UserDialogs& dialogs, QWidget* owner)
    : FindingsWindow(model, dialogs, owner), model_(model) {
    setObjectName("CheckDialog");
}

CheckDialog::~CheckDialog() = default;

void CheckDialog::start(const std::string& path, const std::optional<FileStamp>& loaded) {
    // The old job is cancelled before the list is emptied and path_ changes, so that its rows are
    // not taken for those of the new file.
    job_.cancel();
    path_ = path;
    loaded_ = loaded;
    auto previous = model_->release();
    model_->fileName = std::string(FileNameOf(path));
    // The title is built from path_, which must already be set.
    setWindowTitle(title(language()));
    // The worker gets its own copy of the path and takes over the old rows, so it reads no member
    // of the dialog that the window's thread may change meanwhile.
    job_.start([path, previous = std::move(previous)](BackgroundJob<CheckRow>& job) mutable {
        std::vector<CheckRow>().swap(previous);  // a list of many rows takes a while to free
        DeliveringSink sink(job);
        FileReader file(path);
        CheckFile(file, path, sink, &job);
        sink.finish();
    });
    workStarted();
}

QString CheckDialog::title(int language) const {
    // The menu caption serves as title, without the & that marks its shortcut letter.
    return Text(Msg::MenuCheckFile, language).remove(u'&') + QStringLiteral(" - ") +
           QFile::decodeName(std::string(FileNameOf(path_)).c_str());
}

// `row` counts in the model's own order, not in that of a sorted view. The summary row stands for
// no single problem, so choosing it does nothing.
void CheckDialog::rowChosen(std::size_t row) {
    const CheckRow& chosen = model_->row(row);
    if (chosen.notListed == 0) emit problemChosen(chosen.problem);
}

bool CheckDialog::takeResults() {
    // Offsets from a file that is not the one the report shows lead nowhere.
    return takeFrom(job_, *model_, [this] { return StampOf(path_) == loaded_; });
}

}  // namespace brantel
