#pragma once

class QWidget;

namespace brantel {

// The windows' own font: "MS Sans Serif" at 11 pixels where installed,
// otherwise the desktop's font, which users have chosen for a reason.
void ApplyDialogFont(QWidget& widget);

}  // namespace brantel
