#include "ui/main/CompareWindow.h"

#include <QFile>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "compare/CollisionDiff.h"
#include "compare/DiffText.h"
#include "ui/common/DialogFont.h"
#include "locale/MessageCatalogue.h"
#include "ui/common/Windows1252.h"

namespace brantel {
namespace {

std::string Utf8(Msg key, int language) { return decodeWindows1252(MessageCatalogue(key, language)).toStdString(); }

FindingPlace RecordPlace(std::int32_t index, std::uint64_t offset) {
    FindingPlace place;
    place.recordIndex = index;
    place.recordOffset = offset;
    return place;
}

std::string IndexText(std::int32_t index) {
    std::string text = "#";
    text += std::to_string(index);
    return text;
}

std::vector<std::string> Words(Msg key, int language) {
    std::vector<std::string> words;
    for (const QString& word : QString::fromStdString(Utf8(key, language)).split(u'|')) {
        words.push_back(word.toStdString());
    }
    return words;
}

}  // namespace

// Turns findings into rows, in the window's language.
class CompareRows final : public DiffSink {
public:
    CompareRows(CompareWindow& window, int language)
        : window_(window),
          kinds_(Words(Msg::CompareKinds, language)),
          fields_(Words(Msg::CompareFieldNames, language)),
          sections_(Words(Msg::CompareSectionNames, language)),
          elements_(Words(Msg::CompareElementNames, language)),
          other_(Words(Msg::CompareWords, language)),
          trailing_(Utf8(Msg::CompareTrailingBytes, language)) {
        for (std::size_t i = 0; i < words_.fields.size(); ++i) words_.fields[i] = fields_.at(i);
        for (std::size_t i = 0; i < kSectionCount; ++i) {
            words_.sections[i] = sections_.at(i);
            words_.elements[i] = elements_.at(i);
        }
        words_.surface = other_.at(0);
        words_.moved = other_.at(1);
        words_.more = other_.at(2);
        words_.end = other_.at(3);
        words_.complete = other_.at(4);
        words_.cutInSection = other_.at(5);
        words_.cutBefore = other_.at(6);
    }
    bool any = false;

    void removed(const RecordEntry& before) override {
        row(0, QuotedName(before.name) + " (" + IndexText(before.index) + ")", nullptr);
    }
    void added(const RecordEntry& after) override {
        const FindingPlace place = RecordPlace(after.index, after.offset);
        row(1, QuotedName(after.name) + " (" + IndexText(after.index) + ")", &place);
    }
    void changed(const RecordData& a, const RecordData& b, bool moved, const RecordDiff& diff) override {
        const FindingPlace place = RecordPlace(b.index, b.offset);
        const std::string name = QuotedName(b.header.nameText());
        const std::string from = IndexText(a.index), to = IndexText(b.index);
        if (!diff.any()) {
            row(2, name + " " + from + " -> " + to, &place);
            return;
        }
        QTreeWidgetItem* parent = row(3, name + " (" + from + " -> " + to + ")", &place);
        for (const DiffItem& item : DescribeChange(a, b, moved, diff, words_)) {
            FindingPlace at = place;
            if (item.kind == DiffItem::Kind::Element) {
                at.element = true;
                at.section = item.section;
                at.elementIndex = item.element;
            }
            window_.addRow(parent, QString::fromStdString(item.text), &at);
        }
        parent->setExpanded(true);
    }
    void trailingBytesDiffer(const TrailingBytes& a, const TrailingBytes& b) override {
        const std::string text = FillIn(trailing_, {std::to_string(a.length), std::to_string(a.offset),
                                                    std::to_string(b.length), std::to_string(b.offset)});
        row(4, text, nullptr);
    }

private:
    QTreeWidgetItem* row(std::size_t kind, const std::string& text, const FindingPlace* place) {
        any = true;
        return window_.addRow(nullptr, QString::fromStdString(kinds_.at(kind) + ": " + text), place);
    }

    CompareWindow& window_;
    std::vector<std::string> kinds_, fields_, sections_, elements_, other_;
    std::string trailing_;
    DiffWords words_;
};

CompareWindow::CompareWindow(const std::string& otherPath, const std::string& loadedPath, int languageIndex,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), loadedPath_(loadedPath) {
    setObjectName("CompareWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    ApplyDialogFont(*this);
    resize(520, 360);
    const QString other = QFile::decodeName(otherPath.c_str());
    setWindowTitle(decodeWindows1252(MessageCatalogue(Msg::CompareCaption, languageIndex)).replace("%1", other));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    list = new QTreeWidget(this);
    list->setObjectName("list");
    list->setHeaderHidden(true);
    list->setColumnCount(1);
    list->setUniformRowHeights(true);
    layout->addWidget(list);
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { activate(item); });

    CompareRows rows(*this, languageIndex);
    CompareCollisionFiles(otherPath, loadedPath, rows);
    if (!rows.any) addRow(nullptr, decodeWindows1252(MessageCatalogue(Msg::CompareNoDifferences, languageIndex)), nullptr);
}

QTreeWidgetItem* CompareWindow::addRow(QTreeWidgetItem* parent, const QString& text, const FindingPlace* place) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(list);
    item->setText(0, text);
    if (place) {
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(places_.size()));
        places_.push_back(*place);
    }
    return item;
}

void CompareWindow::activate(QTreeWidgetItem* item) {
    const QVariant index = item ? item->data(0, Qt::UserRole) : QVariant();
    if (!index.isValid()) return;  // a record only in the other file, or a note
    emit placeActivated(places_.at(index.toULongLong()));
}

}  // namespace brantel
