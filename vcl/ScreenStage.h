// Where the HTML view stands in its host: filling it, or laid out for a
// screen of its own size and scaled. For the library's own sources.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QSize>
#include <functional>
#include <optional>

class QWebEngineView;

// Holds the view. Without a screen (the default) the view fills the stage,
// as it would fill the host, and its zoom is the engine's to set. With a
// screen of W×H CSS pixels the view is given W·s × H·s pixels at a zoom of
// s, so that the page lays out at W×H whatever s is, and stands in the
// middle of the stage on the window's colour: s fits the whole screen in
// the stage (Fit, the start), or is the scale set (SetScale), the stage
// scrolling where the view is larger than it. The engine zooms from 25% to
// 500%: a scale is kept within them, so that a screen far larger than the
// stage is shown at 25% and scrolls. A Ctrl+wheel over the view scales
// by a tenth a notch.
class ScreenStage : public QScrollArea {
public:
    // view becomes the stage's, which is a child of parent.
    ScreenStage(QWidget& parent, QWebEngineView& view);

    void SetScreen(std::optional<QSize> screen);
    const std::optional<QSize>& Screen() const { return screen_; }
    // The screen whole in the stage, again at each change of its size.
    void Fit();
    void SetScale(double scale);
    double Scale() const { return scale_; }
    bool Fitting() const { return fitting_; }
    // The scale changed, and with it the view's zoom.
    void SetOnScaleChanged(std::function<void(double)> handler) { onScaleChanged_ = std::move(handler); }

    static constexpr double LeastScale = 0.25;
    static constexpr double MostScale = 5.0;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // With a screen, a Ctrl+wheel over the view scales the screen (the
    // engine would zoom the page alone, laying it out anew).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply();

    // The view may go before the stage.
    QPointer<QWebEngineView> view_;
    std::optional<QSize> screen_;
    bool fitting_ = true;
    double scale_ = 1.0;
    // The scale the view was last given.
    double applied_ = 1.0;
    std::function<void(double)> onScaleChanged_;
};
