#pragma once

#include "ui/common/UserDialogs.h"

namespace brantel {

// The real dialogs and message boxes.
class QtUserDialogs final : public UserDialogs {
public:
    std::optional<QString> chooseFileToOpen(QWidget* parent, FileDialogState& state) override;
    std::optional<QString> chooseFileToSave(QWidget* parent, FileDialogState& state) override;
    void information(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    int runFindDialog(TForm2& dialog) override;
};

// "Text files|*.txt|All files|*.*" in the form Qt's file dialogs take.
QStringList QtNameFilters(const QString& pipeFilter);

}  // namespace brantel
