// File > Load of a 3D model: turned into collision records on a thread of its
// own, then loaded from them as a collision file is, under the model's name.

#include <QFile>
#include <QProgressBar>
#include <QStringList>
#include <algorithm>

#include "base/Failure.h"
#include "base/Paths.h"
#include "locale/MessageCatalogue.h"
#include "make/MakeInput.h"
#include "make/ModelImport.h"
#include "ui/common/Windows1252.h"
#include "ui/main/BrantelU.h"
#include "ui/main/ModelConversion.h"

namespace brantel {
namespace {

// A file that cannot be opened is no model: the load then says so as it does
// for any file.
bool IsModelToConvert(const std::string& path) {
    try {
        return IsNamedModel(path);
    } catch (const Failure&) {
        return false;
    }
}

QString CatalogueText(Msg key, int language) { return decodeWindows1252(MessageCatalogue(key, language)); }

}  // namespace

// Must run before loadChosenFile sees a model: convertModel uses conversion_ without checking it.
// The object is a child of the form and goes with it.
void TForm1::setUpModelLoading() {
    conversion_ = new ModelConversion(this);
    connect(conversion_, &ModelConversion::progressed, this, [this](std::uint64_t done, std::uint64_t total) {
        // A range of 0 to 0 would turn the bar into a busy indicator, so nothing is shown until a
        // total is known.
        if (total == 0) return;
        prg->setRange(0, static_cast<int>(total));
        prg->setValue(static_cast<int>(std::min(done, total)));
    });
    connect(conversion_, &ModelConversion::ended, this, [this] { guarded([&] { modelConversionEnded(); }); });
    QStringList patterns;
    for (const std::string& pattern : ModelFilePatterns()) patterns << QString::fromStdString(pattern);
    modelPatterns_ = patterns.join(QLatin1Char(';'));
}

// For an ordinary file CurrentFile changes at once; for a model it changes only in
// modelConversionEnded, so a failed conversion leaves the former name in place.
void TForm1::loadChosenFile(const std::string& path) {
    if (IsModelToConvert(path)) {
        convertModel(path);
        return;
    }
    CurrentFile = path;
    loadRecords(CurrentFile);
}

void TForm1::convertModel(const std::string& model) {
    // Taken before the title and the bar change below, since modelNotShown puts them back from
    // here.
    beforeModel_ = {model, windowTitle(), prg->maximum(), prg->value()};
    setWindowTitle(titleFor(model));
    // Loading from the menu is off while the conversion runs: a second one would overwrite
    // beforeModel_ with the interim title and bar.
    m1_1->setEnabled(false);
    prg->setRange(0, 1);
    prg->setValue(0);
    try {
        conversion_->start(model);
    } catch (const Failure& failure) {
        // When start throws, its poll timer is not running and no ended signal will follow, so the
        // menu item is restored here.
        m1_1->setEnabled(true);
        modelNotShown(CatalogueText(Msg::ErrModelNotConverted, LanguageIndex)
                          .replace(QStringLiteral("%1"), QString::fromLocal8Bit(failure.what())));
    }
}

void TForm1::modelConversionEnded() {
    m1_1->setEnabled(true);
    if (const auto& failure = conversion_->failure()) {
        modelNotShown(CatalogueText(Msg::ErrModelNotConverted, LanguageIndex)
                          .replace(QStringLiteral("%1"), QString::fromLocal8Bit(failure->c_str())));
        return;
    }
    // A model without elements still left a file behind, which is dropped before the message.
    if (conversion_->counts().elements == 0) {
        conversion_->discardConverted();
        modelNotShown(CatalogueText(Msg::ErrModelEmpty, LanguageIndex)
                          .replace(QStringLiteral("%1"), QFile::decodeName(beforeModel_.model.c_str())));
        return;
    }
    CurrentFile = beforeModel_.model;
    // Has to come before loadRecords: it moves the new file into shownFile() and removes the one
    // shown before. CurrentFile keeps the model's own name, while the records come from the
    // temporary file.
    conversion_->showConverted();
    loadRecords(conversion_->shownFile());
}

void TForm1::modelNotShown(const QString& message) {
    // The range goes back before the value, because QProgressBar ignores a value outside its
    // range.
    setWindowTitle(beforeModel_.title);
    prg->setRange(0, beforeModel_.progressMaximum);
    prg->setValue(beforeModel_.progressValue);
    showError(message.toLocal8Bit().toStdString());
}

}  // namespace brantel
