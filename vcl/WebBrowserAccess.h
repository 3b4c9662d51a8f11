// What the window library and the window tests reach of an HTML view's
// engine, past its interfaces. The program's own code has no use for it.
#pragma once

class QByteArray;
class QWebEngineView;
class TWebBrowser;

// The engine's view.
QWebEngineView* WebViewOf(const TWebBrowser& browser);
// The document that the view was last given to show, as the engine is
// served it (UTF-8); empty before the first.
QByteArray WrittenDocumentOf(const TWebBrowser& browser);
