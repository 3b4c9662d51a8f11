// What of the network a page may reach. For the library's own sources.
#pragma once

#include <QWebEngineUrlRequestInterceptor>
#include <functional>
#include <string>

// Refuses every request of a page that would leave the machine (http:,
// https:, ws:, wss:, ftp:, whatever asks: a picture, a style sheet, a
// script, a font, a frame, a navigation, XMLHttpRequest, fetch, a beacon,
// a form), unless the program lets pages reach the network. The engine's own
// lookups of names and its proxies are kept off the network too (Flags, at
// the engine's start). Each refused address is told, on the UI thread.
class NetworkGate : public QWebEngineUrlRequestInterceptor {
public:
    using Refused = std::function<void(const std::string& url)>;
    explicit NetworkGate(Refused refused) : refused_(std::move(refused)) {}

    // Whether pages may reach the network: false unless the program is
    // started with --network. Set before the first view is made.
    static bool Allowed();
    static void SetAllowed(bool allowed);
    // The engine's switches that keep it off the network while pages may not
    // reach it: no name is ever looked up, and what a refusal misses would go
    // to a proxy that is not there; empty while they may.
    static const char* Flags();

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    Refused refused_;
};
