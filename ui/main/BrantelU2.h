#pragma once

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace brantel {

// The find dialog: pick an object by name, or type a search text.
class TForm2 : public QDialog {
    Q_OBJECT

public:
    // Results the dialog closes with.
    static constexpr int kResultObject = 1;  // Button1: jump to the chosen object
    static constexpr int kResultSearch = 6;  // Button2 or Enter: search for the text

    explicit TForm2(QWidget* owner);

    QGroupBox* GroupBox1;
    QComboBox* cbx;
    QPushButton* Button1;
    QGroupBox* GroupBox2;
    QLineEdit* edt;
    QPushButton* Button2;
    QRadioButton* rbtn1;
    QRadioButton* rbtn2;

    // Title and captions in the language `languageIndex` (0 German, 1 English).
    void SetLanguage(int languageIndex);

    void FormShow();
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitCaptions();
    // Turns Enter in the edit into a click on Button2; true when consumed.
    bool edtKeyDown(int key);
};

}  // namespace brantel
