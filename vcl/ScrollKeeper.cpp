#include "vcl/ScrollKeeper.h"

#include <QByteArray>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <utility>

ScrollKeeper::ScrollKeeper(QWebEngineView& view, StartLoad startLoad)
    : view_(view), startLoad_(std::move(startLoad)) {}

void ScrollKeeper::Next(const std::string& file, bool busy) {
    const bool sameFile = !file.empty() && file == file_;
    // The page shown is still loading where it was put: the new one goes
    // to the same place, without asking a page that is busy loading; one
    // put at the top goes there only while the engine has not seen it
    // scrolled meanwhile.
    const bool placing =
        busy && placeKnown_ && (kept_.has_value() || view_.page()->scrollPosition().isNull());
    file_ = file;
    // A page of the same file as the one shown keeps its scroll position;
    // when that one is still loading, the place it was put in.
    if (!sameFile || placing) {
        if (!sameFile) kept_.reset();
        placeKnown_ = true;
        startLoad_();
        return;
    }
    placeKnown_ = false;
    const int ask = awaited_ = ++asks_;
    view_.page()->runJavaScript(QStringLiteral("[window.scrollX, window.scrollY]"), QWebEngineScript::ApplicationWorld,
                                [this, ask](const QVariant& answer) {
                                    const QVariantList at = answer.toList();
                                    if (at.size() == 2) Answered(ask, QPointF(at[0].toDouble(), at[1].toDouble()));
                                });
    QTimer::singleShot(KeepScrollWait, &view_, [this, ask] { Answered(ask, std::nullopt); });
}

void ScrollKeeper::Answered(int ask, std::optional<QPointF> at) {
    if (ask != awaited_) return;
    awaited_ = 0;
    kept_ = at && !at->isNull() ? at : std::nullopt;
    placeKnown_ = true;
    startLoad_();
}

void ScrollKeeper::Loading(const QByteArray& prefix) {
    awaited_ = 0;
    QWebEngineScriptCollection& scripts = view_.page()->scripts();
    for (const QWebEngineScript& old : scripts.find(QLatin1String(Script))) scripts.remove(old);
    if (!kept_) return;
    QWebEngineScript script;
    script.setName(QLatin1String(Script));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral(R"((function () {
  if (location.pathname.indexOf('%1') !== 0) return;
  const x = %2, y = %3;
  window.scrollTo(x, y);
  const placed = [window.scrollX, window.scrollY];
  window.addEventListener('load', function () {
    if (window.scrollX === placed[0] && window.scrollY === placed[1]) window.scrollTo(x, y);
  }, {once: true});
})();)")
                             .arg(QString::fromLatin1(prefix))
                             .arg(kept_->x())
                             .arg(kept_->y()));
    scripts.insert(script);
}
