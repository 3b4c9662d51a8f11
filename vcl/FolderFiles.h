// The files of a page's folder, as the HTML engine asks for them: read-only,
// from that folder and below only (vcl/core/ServedFolder.h), each with the
// type its name gives it. For the library's sources only.
#pragma once

#include "vcl/core/ServedFolder.h"

class QByteArray;
class QWebEngineUrlRequestJob;

// Asks the engine to take every answer as the type it is given, never
// sniffing another type from its bytes (X-Content-Type-Options: nosniff),
// where Qt can add the header (6.6 and later).
void ForbidTypeSniffing(const QWebEngineUrlRequestJob& job);

// Answers the engine's request for the file at path in folder (its names
// separated by '/', the bytes as the file system names them): the file's
// bytes, read as the engine takes them, or "not found" for a path that the
// folder refuses or that names no file there. Returns what became of it.
TServedFolder::TOutcome ReplyWithFolderFile(QWebEngineUrlRequestJob& job, const TServedFolder& folder,
                                            const QByteArray& path);
