/*
 * Looks for the family before using it, because Qt would otherwise quietly substitute another font
 * at this fixed size.
 */
#include "DialogFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QWidget>

namespace brantel {

void ApplyDialogFont(QWidget& widget) {
    if (!QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive)) return;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    widget.setFont(font);
}

}  // namespace brantel
