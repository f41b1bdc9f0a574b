#include "ui/main/BrantelU2.h"

#include <algorithm>

#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>

#include "ui/common/DialogFont.h"
#include "locale/MessageCatalogue.h"
#include "ui/common/Windows1252.h"

namespace brantel {
namespace {

QPushButton* plainButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    // Neither button is the dialog's default: Enter in the edit is handled below.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

TForm2::TForm2(QWidget* owner) : QDialog(owner) {
    setObjectName("Form2");
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ApplyDialogFont(*this);
    setFixedSize(242, 130);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(0, 0, 241, 49);
    cbx = new QComboBox(GroupBox1);
    cbx->setObjectName("cbx");
    cbx->setEditable(false);
    cbx->setGeometry(8, 16, 185, 21);
    // Never measure every item: the list may hold a million names.
    cbx->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto* list = qobject_cast<QListView*>(cbx->view())) list->setUniformItemSizes(true);
    Button1 = plainButton("&Ok", GroupBox1);
    Button1->setObjectName("Button1");
    Button1->setGeometry(200, 16, 33, 21);
    Button1->setEnabled(false);
    connect(Button1, &QPushButton::clicked, this, [this] { done(kResultObject); });
    Button1->installEventFilter(this);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(0, 56, 241, 73);
    edt = new QLineEdit(GroupBox2);
    edt->setObjectName("edt");
    edt->setGeometry(8, 16, 185, 21);
    edt->installEventFilter(this);
    Button2 = plainButton("O&k", GroupBox2);
    Button2->setObjectName("Button2");
    Button2->setGeometry(200, 16, 33, 21);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    Button2->installEventFilter(this);
    rbtn1 = new QRadioButton(GroupBox2);
    rbtn1->setObjectName("rbtn1");
    rbtn1->setGeometry(8, 48, 105, 17);
    rbtn1->setChecked(true);
    rbtn2 = new QRadioButton(GroupBox2);
    rbtn2->setObjectName("rbtn2");
    rbtn2->setGeometry(128, 48, 105, 17);

    setTabOrder(cbx, Button1);
    setTabOrder(Button1, edt);
    setTabOrder(edt, Button2);
    setTabOrder(Button2, rbtn1);
    setTabOrder(rbtn1, rbtn2);
}

void TForm2::SetLanguage(int languageIndex) {
    const auto text = [languageIndex](Msg key) { return decodeWindows1252(MessageCatalogue(key, languageIndex)); };
    setWindowTitle(text(Msg::FindCaption));
    GroupBox1->setTitle(text(Msg::FindChooseObject));
    GroupBox2->setTitle(text(Msg::FindSearchFor));
    rbtn1->setText(text(Msg::FindInWholeText));
    rbtn2->setText(text(Msg::FindInObjectNames));
}

void TForm2::showEvent(QShowEvent* event) {
    fitCaptions();
    // Centred over the owner once its final width is known. A window's
    // position is that of its frame, which is not yet known for the dialog:
    // assume it is framed like its owner.
    if (const QWidget* owner = parentWidget()) {
        const QPoint frame = owner->geometry().topLeft() - owner->frameGeometry().topLeft();
        move(owner->geometry().center() - rect().center() - frame);
    }
    QDialog::showEvent(event);
    FormShow();
}

void TForm2::fitCaptions() {
    // The layout is measured for a narrow 11-pixel font. Where a wider one
    // stands in, the radio buttons grow to their captions and the dialog
    // grows with them, so that no caption is cut.
    const int first = std::max(105, rbtn1->sizeHint().width());
    const int second = std::max(105, rbtn2->sizeHint().width());
    rbtn1->resize(first, rbtn1->height());
    rbtn2->move(std::max(128, rbtn1->x() + first + 8), rbtn2->y());
    rbtn2->resize(second, rbtn2->height());
    const int extra = std::max(0, rbtn2->x() + second + 8 - 241);
    for (QGroupBox* box : {GroupBox1, GroupBox2}) box->resize(241 + extra, box->height());
    setFixedSize(242 + extra, 130);
}

void TForm2::FormShow() {
    // Typing replaces the previous search text.
    edt->setFocus(Qt::OtherFocusReason);
    edt->selectAll();
}

void TForm2::Button2Click() {
    const QString text = edt->text();
    bool blank = true;
    for (const QChar c : text) {
        if (c.unicode() > ' ') {
            blank = false;
            break;
        }
    }
    // Nothing to search for: the dialog stays open.
    if (!blank) done(kResultSearch);
}

bool TForm2::edtKeyDown(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    Button2->click();
    return true;
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == edt && edtKeyDown(key)) return true;
    // Neither button is a default button, yet Enter clicks the focused one,
    // as Space does.
    auto* button = qobject_cast<QPushButton*>(watched);
    if ((button == Button1 || button == Button2) && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        button->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace brantel
