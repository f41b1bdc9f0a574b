/*
 * Compares two collision files on a working thread and shows the differences as table rows.
 * CompareWindow::start() hands a job to the thread, where RowMaker receives each finding from
 * CompareCollisionFiles, turns it into finished rows and delivers them to the job. On the window's
 * side, takeResults() moves those rows into FindingModel, which makes cell texts on demand and
 * keeps record changes by new index. Both sides keep to one limit, kMaxListed: findings past it
 * are counted and end up in one summary row. The first path passed on is the old file and the
 * loaded file is the new one, so indices, places and changes refer to the loaded file where they
 * name a position.
 */
#include "ui/main/CompareWindow.h"

#include <QFile>
#include <algorithm>
#include <limits>
#include <vector>

#include "compare/CollisionDiff.h"
#include "compare/DiffText.h"
#include "locale/MessageCatalogue.h"
#include "ui/common/Windows1252.h"

namespace brantel {
namespace {

// Catalogue texts are Windows-1252 bytes and are decoded here. Rows that need std::string convert
// the result to UTF-8.
QString Text(Msg key, int language) { return decodeWindows1252(MessageCatalogue(key, language)); }


// The words of the items in one language, owned: DiffWords only views them.
class LanguageWords {
public:
    // Fills the views in `words` from strings kept in texts_, so `words` must not be used after
    // this object is gone.
    explicit LanguageWords(int language) {
        // Stores one text and returns a view of it. The lists below ask for 7 fields, 4 sections,
        // 4 elements and 7 single words, 22 in all, which stays under the 40 reserved. Raise the
        // reserve before adding texts past it.
        auto take = [&](Msg key) -> std::string_view {
            texts_.push_back(Text(key, language).toStdString());
            return texts_.back();
        };
        texts_.reserve(40);  // no reallocation: the views point into the strings
        const Msg fields[] = {Msg::CompareFieldSize,    Msg::CompareFieldId,      Msg::CompareFieldRadius,
                              Msg::CompareFieldCenter,  Msg::CompareFieldMinimum, Msg::CompareFieldMaximum,
                              Msg::CompareFieldUnknownValue};
        for (std::size_t i = 0; i < words.fields.size(); ++i) words.fields[i] = take(fields[i]);
        const Msg sections[] = {Msg::CompareSpheres, Msg::CompareBoxes, Msg::CompareVertices, Msg::CompareFaces};
        const Msg elements[] = {Msg::CompareSphere, Msg::CompareBox, Msg::CompareVertex, Msg::CompareFace};
        for (std::size_t i = 0; i < kSectionCount; ++i) {
            words.sections[i] = take(sections[i]);
            words.elements[i] = take(elements[i]);
        }
        words.surface = take(Msg::CompareSurface);
        words.moved = take(Msg::CompareWordMoved);
        words.more = take(Msg::CompareAndMore);
        words.end = take(Msg::CompareEnd);
        words.complete = take(Msg::CompareComplete);
        words.cutInSection = take(Msg::CompareCutInSection);
        words.cutBefore = take(Msg::CompareCutBefore);
        trailing = Text(Msg::CompareTrailingBytes, language).toStdString();
    }
    // A copy would hold views into the strings of the object it was copied from.
    LanguageWords(const LanguageWords&) = delete;
    LanguageWords& operator=(const LanguageWords&) = delete;

    DiffWords words;
    // An owned pattern rather than a view, because FillIn takes it as a std::string with the
    // numbers still to be put in.
    std::string trailing;

private:
    std::vector<std::string> texts_;
};

// Names a whole record in the loaded file. changed() later narrows the place to one element where
// the item has one.
FindingPlace RecordPlace(std::int32_t index, std::uint64_t offset) {
    FindingPlace place;
    place.recordIndex = index;
    place.recordOffset = offset;
    return place;
}

std::string IndexText(std::int32_t index) { return '#' + std::to_string(index); }

// Turns findings into rows on the working thread and hands them over; past
// the list's limit it only counts the findings, as the command line would
// list them (one per record).
class RowMaker final : public DiffSink {
public:
    // The words of both languages are fetched once per run, not once per finding.
    explicit RowMaker(BackgroundJob<FindingRow>& job) : job_(job), german_(kGerman), english_(kEnglish) {}

    // The record is absent from the loaded file, so the row gets no place and choosing it does
    // nothing.
    void removed(const RecordEntry& before) override {
        FindingRow row = named(FindingRow::Kind::Removed, before.name);
        row.before = before.index;
        row.line = RemovedLine(before);
        deliver(std::move(row));
    }
    void added(const RecordEntry& after) override {
        FindingRow row = named(FindingRow::Kind::Added, after.name);
        row.after = after.index;
        row.line = AddedLine(after);
        row.place = RecordPlace(after.index, after.offset);
        // An added record has no old side, yet it carries changes too, so that changesFor() finds
        // it by its index like a changed one.
        row.changes = std::make_shared<const RecordChanges>(AddedRecord(after));
        deliver(std::move(row));
    }
    void changed(const RecordData& a, const RecordData& b, bool moved, const RecordDiff& diff) override {
        // Tested here as well as in deliver(): a full list then skips the costly descriptions, and
        // the record counts as one finding however many items it has.
        if (listed_ >= CompareWindow::kMaxListed) {
            ++notListed_;
            return;
        }
        FindingRow row = named(FindingRow::Kind::Moved, std::string(b.header.nameText()));
        row.before = a.index;
        row.after = b.index;
        row.place = RecordPlace(b.index, b.offset);
        // Without differences in content the record has merely moved: one row, and no
        // RecordChanges attached.
        if (!diff.any()) {
            row.line = ChangedLine(a, b, moved, diff);
            deliver(std::move(row));
            return;
        }
        // One row per item, every one of them: the list is where they can all be read.
        row.kind = FindingRow::Kind::Changed;
        // At least 1, since a full list has returned above. With 99,998 rows listed, room is 2,
        // and DescribeChange is given that as its limit.
        const std::size_t room = CompareWindow::kMaxListed - listed_;
        // The same change is described three times: with the default words for the text line, then
        // in German and in English. The three lists are matched by position, so the words must not
        // affect how many items there are or their order; at() throws if a translated list is
        // shorter.
        const std::vector<DiffItem> script = DescribeChange(a, b, moved, diff, DiffWords{}, room);
        const std::vector<DiffItem> inGerman = DescribeChange(a, b, moved, diff, german_.words, room);
        const std::vector<DiffItem> inEnglish = DescribeChange(a, b, moved, diff, english_.words, room);
        const std::string head = "~ " + row.name + " (" + IndexText(a.index) + " -> " + IndexText(b.index) + "): ";
        auto changes = std::make_shared<const RecordChanges>(ChangesOf(a, b, diff));
        for (std::size_t i = 0; i < script.size(); ++i) {
            FindingRow item = row;
            // The first row alone carries the changes. The model files them by record, so
            // repeating them on further rows would add nothing.
            if (i == 0) item.changes = std::move(changes);
            item.what = {inGerman.at(i).text, inEnglish.at(i).text};
            item.line = head + script[i].text;
            if (script[i].kind == DiffItem::Kind::Element) {
                // place was set on `row` above and copied into `item`, so the optional holds a
                // value here.
                item.place->element = true;
                item.place->section = script[i].section;
                item.place->elementIndex = script[i].element;
            }
            deliver(std::move(item));
        }
    }
    void trailingBytesDiffer(const TrailingBytes& a, const TrailingBytes& b) override {
        FindingRow row;
        row.kind = FindingRow::Kind::Note;
        // Both languages receive the same four values in the same order: length and offset in the
        // old file, then length and offset in the new one.
        const auto text = [&](const std::string& pattern) {
            return FillIn(pattern, {std::to_string(a.length), std::to_string(a.offset), std::to_string(b.length),
                                    std::to_string(b.offset)});
        };
        row.what = {text(german_.trailing), text(english_.trailing)};
        row.line = TrailingBytesNote(a, b);
        deliver(std::move(row));
    }
    // To be called once, after the comparison has returned, when the count is final.
    void finish() {
        if (notListed_ == 0) return;
        FindingRow row;
        row.kind = FindingRow::Kind::Note;
        row.notListed = notListed_;
        // Goes straight to the job: deliver() would count this row instead of passing it on, as
        // the list is full whenever there is something to report. The list can therefore hold
        // kMaxListed + 1 rows.
        job_.deliver(std::move(row));
    }

private:
    static FindingRow named(FindingRow::Kind kind, const std::string& name) {
        FindingRow row;
        row.kind = kind;
        row.name = QuotedName(name);
        return row;
    }
    // The single way for findings into the list, so that listed_ matches the rows handed over,
    // apart from the summary row.
    void deliver(FindingRow row) {
        if (listed_ >= CompareWindow::kMaxListed) {
            ++notListed_;
            return;
        }
        ++listed_;
        job_.deliver(std::move(row));
    }

    BackgroundJob<FindingRow>& job_;
    LanguageWords german_, english_;
    std::size_t listed_ = 0;
    std::uint64_t notListed_ = 0;
};

}  // namespace

// The findings as rows: kind, object, index old -> new, what changed.
class FindingModel final : public FindingsModel {
public:
    enum Column { Kind, Object, Index, What, ColumnCount };

    void append(std::vector<FindingRow> rows) {
        // An empty batch would announce a last row before the first, which beginInsertRows does
        // not allow.
        if (rows.empty()) return;
        const auto first = static_cast<int>(rows_.size());
        // The last row is inclusive: 50 rows added to 100 are announced as 100 to 149.
        beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
        for (FindingRow& row : rows) {
            // The changes are read before the row is moved from. Map and row share one object, so
            // this costs a pointer, not a copy.
            if (row.changes) changes_[row.changes->afterIndex] = row.changes;
            if (row.notListed > 0) somethingNotListed_ = true;
            rows_.push_back(std::move(row));
        }
        endInsertRows();
    }
    bool everyFindingListed() const { return !somethingNotListed_; }
    // Null when the record has no changes among the rows taken so far. That means unchanged only
    // if the comparison is complete and everyFindingListed() holds.
    std::shared_ptr<const RecordChanges> changesFor(std::int32_t after) const {
        const auto found = changes_.find(after);
        return found == changes_.end() ? nullptr : found->second;
    }
    // Empties the list and hands over the rows, for another thread to free.
    std::vector<FindingRow> release() {
        beginResetModel();
        std::vector<FindingRow> rows = std::move(rows_);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        rows_.clear();
        // This drops the map's share alone. The returned rows still own the changes, so the bulk
        // of the memory is freed wherever the rows are.
        changes_.clear();
        somethingNotListed_ = false;
        endResetModel();
        return rows;
    }
    const FindingRow& row(std::size_t i) const { return rows_.at(i); }

    std::size_t count() const override { return rows_.size(); }
    // The row as copied or saved. It does not depend on the language of the window, and the
    // summary row is likewise in English.
    std::string line(std::size_t i) const override {
        const FindingRow& row = rows_.at(i);
        if (row.notListed == 0) return row.line;
        return "# " + std::to_string(row.notListed) + " more findings are not listed";
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        constexpr Msg headers[] = {Msg::CompareColumnKind, Msg::CompareColumnObject, Msg::CompareColumnIndex,
                                   Msg::CompareColumnWhat};
        return section >= 0 && section < ColumnCount ? Text(headers[section], language()) : QVariant();
    }

    // Answers for the text shown and for the sort key. The two differ in the Index column alone,
    // where text would put #10 before #9.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
        const FindingRow& row = rows_[static_cast<std::size_t>(index.row())];
        const bool sortKey = role == Qt::UserRole;
        if (role != Qt::DisplayRole && !sortKey) return {};
        switch (index.column()) {
            case Kind: {
                // Indexed by FindingRow::Kind, so the order must follow that enum.
                constexpr Msg kinds[] = {Msg::CompareRemoved, Msg::CompareAdded, Msg::CompareMoved,
                                         Msg::CompareChanged, Msg::CompareNote};
                return Text(kinds[static_cast<std::size_t>(row.kind)], language());
            }
            case Object:
                return QString::fromStdString(row.name);
            case Index:
                // By the old index first: where the record stood before.
                if (sortKey) return qint64{row.before > 0 ? row.before : row.after} * 2 + (row.before > 0 ? 0 : 1);
                return IndexText(row);
            case What:
                if (row.notListed > 0) return Text(Msg::ListMoreFindings, language()).arg(row.notListed);
                // The language number is the index into `what`, so it must be 0 for German or 1
                // for English.
                return QString::fromStdString(row.what[static_cast<std::size_t>(language())]);
            default:
                return {};
        }
    }

private:
    // Gives "#5 -> #7" for a record in both files, "#5" or "#7" for one in a single file, and
    // nothing for a note.
    static QString IndexText(const FindingRow& row) {
        const QString before = row.before > 0 ? QStringLiteral("#%1").arg(row.before) : QString();
        const QString after = row.after > 0 ? QStringLiteral("#%1").arg(row.after) : QString();
        if (row.before > 0 && row.after > 0) return before + QStringLiteral(" -> ") + after;
        return before + after;
    }

    std::vector<FindingRow> rows_;
    std::unordered_map<std::int32_t, std::shared_ptr<const RecordChanges>> changes_;  // by new index
    bool somethingNotListed_ = false;  // the list stopped at its limit
};

// Delegates so that one new model can go both to the base class, which becomes its parent and
// deletes it, and to model_, which keeps the concrete type.
CompareWindow::CompareWindow(UserDialogs& dialogs, QWidget* owner) : CompareWindow(new FindingModel, dialogs, owner) {}

CompareWindow::CompareWindow(FindingModel* model, UserDialogs& dialogs, QWidget* owner)
    : FindingsWindow(model, dialogs, owner), model_(model) {
    setObjectName("CompareWindow");
}

CompareWindow::~CompareWindow() = default;

void CompareWindow::start(const std::string& otherPath, const std::string& loadedPath,
                          const std::optional<FileStamp>& loaded) {
    // The old job is ended before the paths and rows it belongs to are replaced.
    job_.cancel();
    otherPath_ = otherPath;
    loadedPath_ = loadedPath;
    loaded_ = loaded;
    // Taken before the comparison reads the file, so that takeResults() can tell at the end
    // whether it changed meanwhile.
    other_ = StampOf(otherPath);
    auto previous = model_->release();
    setWindowTitle(title(language()));
    // The paths are copied because the thread must not read members that a later start()
    // overwrites. The lambda is mutable so that it can empty `previous`.
    job_.start([otherPath, loadedPath, previous = std::move(previous)](BackgroundJob<FindingRow>& job) mutable {
        std::vector<FindingRow>().swap(previous);  // a list of many rows takes a while to free
        RowMaker rows(job);
        CompareCollisionFiles(otherPath, loadedPath, rows, &job);
        rows.finish();
    });
    workStarted();
    // Set before the signal, so that a receiver asking offersFindings() already gets the new
    // answer.
    offering_ = true;
    emit findingsChanged();
}

void CompareWindow::closeEvent(QCloseEvent* event) {
    // The base class cancels a running comparison first. The rows stay in the model, and
    // changesFor() still answers from them; offering_ is what tells others to stop using them.
    FindingsWindow::closeEvent(event);
    offering_ = false;
    emit findingsChanged();
}

bool CompareWindow::everyFindingListed() const {
    return model_->everyFindingListed();
}

std::shared_ptr<const RecordChanges> CompareWindow::changesFor(std::int32_t loadedIndex) const {
    return model_->changesFor(loadedIndex);
}

QString CompareWindow::title(int language) const {
    return Text(Msg::CompareCaption, language).replace(QStringLiteral("%1"), QFile::decodeName(otherPath_.c_str()));
}

void CompareWindow::rowChosen(std::size_t row) {
    const FindingRow& chosen = model_->row(row);
    // A record only in the other file, or a note, has no place in the report.
    if (chosen.place) emit placeActivated(*chosen.place);
}

bool CompareWindow::takeResults() {
    // Both values are taken before takeFrom(), which may add rows and end the run. Comparing
    // before with after shows what this call brought about.
    const bool wasRunning = isRunning();
    const std::size_t had = model_->count();
    // The check compares both files with their stamps from the start, as a change to either would
    // make the findings stale.
    const bool more = takeFrom(job_, *model_, [this] {
        return StampOf(loadedPath_) == loaded_ && StampOf(otherPath_) == other_;
    });
    // Tied to the step from running to ended, so that one failure is reported once.
    if (wasRunning && !more && workFailed()) emit failed(failureText());
    // A record not listed is unchanged only once the comparison is complete.
    if (model_->count() != had || (wasRunning && !more)) emit findingsChanged();
    return more;
}

}  // namespace brantel
