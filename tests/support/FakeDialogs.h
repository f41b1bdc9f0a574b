#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

#include "ui/main/BrantelU2.h"
#include "ui/common/UserDialogs.h"

namespace brantel::testing {

// Answers the window's dialogs from queues the test fills, and records what
// the window showed.
class FakeDialogs final : public UserDialogs {
public:
    std::deque<std::optional<QString>> openAnswers;  // empty queue: cancel
    std::deque<std::optional<QString>> saveAnswers;
    std::function<int(TForm2&)> findAnswer;  // default: closed by its close box
    QStringList informations;
    QStringList errors;
    int openCalls = 0;
    int saveCalls = 0;
    FileDialogState lastOpenState;
    std::function<void()> onInformation;  // runs while the box would be open

    std::optional<QString> chooseFileToOpen(QWidget*, FileDialogState& state) override {
        ++openCalls;
        lastOpenState = state;
        return next(openAnswers, state);
    }
    std::optional<QString> chooseFileToSave(QWidget*, FileDialogState& state) override {
        ++saveCalls;
        return next(saveAnswers, state);
    }
    void information(QWidget*, const QString& text) override {
        informations.append(text);
        if (onInformation) onInformation();
    }
    void error(QWidget*, const QString& text) override { errors.append(text); }
    int runFindDialog(TForm2& dialog) override { return findAnswer ? findAnswer(dialog) : 0; }

private:
    static std::optional<QString> next(std::deque<std::optional<QString>>& answers, FileDialogState& state) {
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        if (answer) state.lastFile = *answer;
        return answer;
    }
};

}  // namespace brantel::testing
