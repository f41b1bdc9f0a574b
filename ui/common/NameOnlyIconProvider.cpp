#include "ui/common/NameOnlyIconProvider.h"

#include <QFileInfo>

namespace brantel {

QMimeType NameOnlyIconProvider::mimeTypeByName(const QFileInfo& info) const {
    return mimeTypes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
    // Folders and drives by their mode; devices, pipes and sockets get the
    // plain file icon without a look inside.
    if (info.isDir()) return QFileIconProvider::icon(info);
    const QIcon plain = QFileIconProvider::icon(QFileIconProvider::File);
    if (!info.isFile()) return plain;
    const QMimeType mime = mimeTypeByName(info);
    return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), plain));
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
    // Qt names everything but a regular file by its mode alone.
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType mime = mimeTypeByName(info);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

}  // namespace brantel
