#pragma once

#include <QFileIconProvider>
#include <QMimeDatabase>

namespace brantel {

// Icons and type names for the file dialog, chosen by the file name alone.
// Qt's own provider reads a file's first bytes when its name says nothing,
// and some files block the reader (/proc/kmsg) or consume what is read.
class NameOnlyIconProvider final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QMimeType mimeTypeByName(const QFileInfo& info) const;

    QMimeDatabase mimeTypes_;
};

}  // namespace brantel
