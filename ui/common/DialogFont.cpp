#include "ui/common/DialogFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QWidget>

namespace brantel {

void ApplyDialogFont(QWidget& widget) {
    // The fixed layouts are measured for an 11-pixel font: keep that size
    // whichever family draws it.
    QFont font = widget.font();
    if (QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive)) {
        font.setFamily(QStringLiteral("MS Sans Serif"));
    }
    font.setPixelSize(11);
    widget.setFont(font);
}

}  // namespace brantel
