#pragma once

class QWidget;

namespace brantel {

// The windows' own font: "MS Sans Serif" at 11 pixels where installed,
// otherwise the desktop's font family at the same size.
void ApplyDialogFont(QWidget& widget);

}  // namespace brantel
