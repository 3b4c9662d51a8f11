#include "vcl/FolderFiles.h"

#include <unistd.h>

#include <QFile>
#include <QMimeDatabase>
#include <QMultiMap>
#include <QtGlobal>
#include <QWebEngineUrlRequestJob>

#include "vcl/core/ServedFolder.h"

void ForbidTypeSniffing(const QWebEngineUrlRequestJob& job) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    job.setAdditionalResponseHeaders({{QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff")}});
#else
    // Qt before 6.6 gives no way to add a header to an answer; the types
    // come from the names alone there too.
    (void)job;
#endif
}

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
    ForbidTypeSniffing(job);
    job.reply(type.name().toUtf8(), file);
    return outcome;
}
