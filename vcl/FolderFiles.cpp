#include "vcl/FolderFiles.h"

#include <unistd.h>

#include <QFile>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>

#include "vcl/core/ServedFolder.h"

TServedFolder::TOutcome ReplyWithFolderFile(QWebEngineUrlRequestJob& job, const TServedFolder& folder,
                                            const QByteArray& path) {
    TServedFolder::TOutcome outcome;
    const int fd = folder.Open(path.toStdString(), outcome);
    if (fd < 0) {
        job.fail(QWebEngineUrlRequestJob::UrlNotFound);
        return outcome;
    }
    auto* file = new QFile;
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        delete file;
        job.fail(QWebEngineUrlRequestJob::RequestFailed);
        return TServedFolder::TOutcome::Refused;
    }
    const QString name = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // The engine reads the file on a thread of its own until the request
    // ends; the file goes with the request.
    QObject::connect(&job, &QObject::destroyed, file, &QObject::deleteLater);
    job.reply(type.name().toUtf8(), file);
    return outcome;
}
