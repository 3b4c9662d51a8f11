/*
 * Both accessors forward to the browser's engine and keep nothing themselves.
 */
#include "vcl/WebBrowserAccess.h"

#include <QByteArray>

#include "vcl/HtmlEngine.h"
#include "vcl/WebBrowser.h"

// Never null, since View yields a reference.
QWebEngineView* WebViewOf(const TWebBrowser& browser) { return &browser.Engine().View(); }

QByteArray WrittenDocumentOf(const TWebBrowser& browser) { return browser.Engine().WrittenDocument(); }
