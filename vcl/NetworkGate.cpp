#include "vcl/NetworkGate.h"

#include <QWebEngineUrlRequestInfo>

namespace {

bool allowed = false;

bool LeavesTheMachine(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ws") ||
           scheme == QLatin1String("wss") || scheme == QLatin1String("ftp");
}

}  // namespace

bool NetworkGate::Allowed() { return allowed; }

void NetworkGate::SetAllowed(bool value) { allowed = value; }

const char* NetworkGate::Flags() {
    // Every name found nowhere (so no lookup leaves, nor a prefetch of one),
    // and every connection, the loopback's included, to a proxy that does
    // not answer.
    return allowed ? "" : "--host-resolver-rules=\"MAP * ~NOTFOUND\" --proxy-server=http://127.0.0.1:9 "
                          "--proxy-bypass-list=\"<-loopback>\"";
}

void NetworkGate::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (allowed || !LeavesTheMachine(info.requestUrl())) return;
    info.block(true);
    if (refused_) refused_(info.requestUrl().toString(QUrl::FullyEncoded).toStdString());
}
