#include "vcl/Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "vcl/Handlers.h"
#include "vcl/NativeControl.h"
#include "rtl/CodePage.h"
#include "vcl/QtText.h"

// The window of a form: a scroll area, so that a window made smaller than
// its controls shows scroll bars, around the client panel that the controls
// are placed on.
struct TFormWindow : QScrollArea {
    TForm* form;
    explicit TFormWindow(TForm* f) : form(f) {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QScrollArea::showEvent(event);
        if (form) form->WindowShown();
    }
    void closeEvent(QCloseEvent* event) override {
        QScrollArea::closeEvent(event);
        if (form && event->isAccepted()) form->WindowClosed();
    }
};

// The panel that a form's controls are placed on; its aligned controls
// follow its size.
struct TFormClient : QWidget {
    TForm* form;
    explicit TFormClient(TForm* f) : form(f) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (form) form->AlignControls();
    }
};

// Shows the keys pressed anywhere in a form's window to the form first.
class TForm::KeyFilter : public QObject {
public:
    explicit KeyFilter(TForm* form) : form_(form) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        // A key goes to the focus widget first and then, unused, to the
        // widgets around it: the form sees it once, on its first way.
        if (!widget || widget->window() != form_->window_) return false;
        if (widget != QApplication::focusWidget() && !(QApplication::focusWidget() == nullptr && widget->isWindow()))
            return false;
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        TKeyCode key = VirtualKeyOf(*keyEvent);
        if (key == 0) return false;
        return form_->KeyPressed(key, ShiftStateOf(*keyEvent));
    }

private:
    TForm* form_;
};

QWidget* WindowOf(const TForm& form) { return WidgetOf(form); }
QWidget* ClientOf(const TForm& form) { return form.ClientNative().widget.data(); }

namespace {

// The control whose widget is widget or holds it, the innermost one, among
// parent's controls and theirs.
const TControl* ControlAt(const TWinControl& parent, const QWidget* widget) {
    for (const TControl* c : parent.TabList()) {
        const QWidget* w = WidgetOf(*c);
        if (!w || (w != widget && !w->isAncestorOf(widget))) continue;
        if (const auto* holder = dynamic_cast<const TWinControl*>(c))
            if (const TControl* inner = ControlAt(*holder, widget)) return inner;
        return c;
    }
    return nullptr;
}

}  // namespace

TForm::TForm(TComponent* owner)
    : TWinControl(owner, std::make_unique<NativeControl>(new TFormWindow(this))),
      window_(static_cast<TFormWindow*>(WidgetOf(*this))),
      client_(std::make_unique<NativeControl>(new TFormClient(this))) {
    QWidget* client = client_->widget.data();
    client->setAutoFillBackground(true);
    client->setFocusPolicy(Qt::NoFocus);
    window_->setWidget(client);
    SetColor(color_);
    SetFont(font_);
}

TForm::~TForm() {
    window_->form = nullptr;
    keyFilter_.reset();
    if (auto* client = static_cast<TFormClient*>(client_->widget.data())) client->form = nullptr;
    // The components go now, while the form is whole, and not after it in
    // TComponent's destructor: their widgets sit on the client panel, which
    // client_ deletes with every widget on it as the members go, and their
    // handlers are this form's methods. A control destroyed after that would
    // find its widget gone (the web browser its engine's view with it).
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

NativeControl& TForm::ClientNative() const { return *client_; }

void TForm::SetCaption(const AnsiString& caption) {
    caption_ = caption;
    window_->setWindowTitle(ToQt(caption));
}

void TForm::SetCaption(const WideString& caption) {
    caption_ = WideToAnsi(caption);
    window_->setWindowTitle(QString::fromStdU16String(caption));
}

void TForm::SetIcon(std::string_view svg) {
    if (svg.empty()) {
        window_->setWindowIcon(QIcon());
        return;
    }
    QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    if (!renderer.isValid()) throw Exception("The window's icon is no SVG image the toolkit can draw");
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    window_->setWindowIcon(icon);
}

void TForm::SetPosition(TPosition position) {
    position_ = position;
    ApplyGeometry();
}
void TForm::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ApplyGeometry();
}

void TForm::ApplyGeometry() {
    // The stored size is the outer one; the frame's size is known once the
    // native window exists, and again once a window manager has framed it.
    window_->winId();
    const QMargins m = window_->windowHandle() ? window_->windowHandle()->frameMargins() : QMargins();
    appliedMargins_[0] = m.left();
    appliedMargins_[1] = m.top();
    appliedMargins_[2] = m.right();
    appliedMargins_[3] = m.bottom();
    int left = left_, top = top_, width = width_, height = height_;
    if (const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen()) {
        // Whole on the screen, frame included, at any size and scale: made
        // smaller only where it cannot fit, and centred, or moved the least
        // distance that makes it fit.
        const QRect free = screen->availableGeometry();
        width = std::min(width, free.width());
        height = std::min(height, free.height());
        if (position_ == poScreenCenter) {
            left = free.x() + (free.width() - width) / 2;
            top = free.y() + (free.height() - height) / 2;
        } else {
            left = std::clamp(left, free.x(), free.x() + free.width() - width);
            top = std::clamp(top, free.y(), free.y() + free.height() - height);
        }
    }
    window_->resize(std::max(1, width - m.left() - m.right()), std::max(1, height - m.top() - m.bottom()));
    window_->move(left, top);
    placedLeft_ = left;
    placedTop_ = top;
}

void TForm::WindowShown() {
    if (shownOnce_) return;
    shownOnce_ = true;
    // A window manager frames the window a little after it is shown: the
    // geometry is applied again with the frame once its margins are known,
    // for a second at most, and never once the user has moved it.
    auto* settle = new QTimer(window_);
    settle->setInterval(50);
    QObject::connect(settle, &QTimer::timeout, window_, [this, settle, looks = 0]() mutable {
        const QMargins m = window_->windowHandle() ? window_->windowHandle()->frameMargins() : QMargins();
        // A window manager may take the place given for the client's own and
        // put the frame around it: that is no move of the user's.
        const QPoint at = window_->pos();
        const bool moved = at != QPoint(placedLeft_, placedTop_) &&
                           at != QPoint(placedLeft_ - m.left(), placedTop_ - m.top());
        const bool framed = m.left() != appliedMargins_[0] || m.top() != appliedMargins_[1] ||
                            m.right() != appliedMargins_[2] || m.bottom() != appliedMargins_[3];
        if (framed && !moved) ApplyGeometry();
        if (moved || ++looks >= 20) settle->deleteLater();
        if (moved || looks >= 20) settle->stop();
    });
    QTimer::singleShot(0, window_, [this] { ApplyGeometry(); });
    settle->start();
}

void TForm::WindowClosed() {
    if (endsRun_) QCoreApplication::quit();
}

void TForm::SetColor(TColor color) {
    color_ = color;
    QWidget* client = client_->widget.data();
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    client->setPalette(palette);
}

void TForm::SetFont(const TFont& font) {
    font_ = font;
    window_->setFont(ToQFont(font));
    QPalette palette = window_->palette();
    palette.setColor(QPalette::WindowText, ToQColor(font.Color));
    window_->setPalette(palette);
}

int TForm::MeasuredTextHeight() const { return QFontMetrics(window_->font()).height(); }

void TForm::Loaded() {
    if (designTextHeight_ > 0) {
        const int measured = MeasuredTextHeight();
        if (measured != designTextHeight_) {
            ScaleControls(measured, designTextHeight_);
            width_ = MulDiv(width_, measured, designTextHeight_);
            height_ = MulDiv(height_, measured, designTextHeight_);
        }
    }
    ApplyGeometry();
}

void TForm::ChildrenChanged() {
    // The window shows scroll bars when it is smaller than the controls
    // that keep their place; the aligned ones follow its size.
    int right = 0;
    int bottom = 0;
    for (const TControl* c : TabList()) {
        if (c->Align() != alNone || !c->Visible()) continue;
        right = std::max(right, c->Left() + c->Width());
        bottom = std::max(bottom, c->Top() + c->Height());
    }
    client_->widget->setMinimumSize(right, bottom);
}

void TForm::Show() {
    window_->show();
    for (TControl* c : TabList()) {
        const QWidget* w = WidgetOf(*c);
        if (w && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            c->SetFocus();
            break;
        }
    }
}

bool TForm::TakesTextDrop(const QWidget* widget) const {
    const TControl* control = ControlAt(*this, widget);
    return control && control->TakesTextDrops();
}

void TForm::SetOnDropFiles(TDropFilesEvent handler) {
    onDropFiles_ = std::move(handler);
    if (!onDropFiles_ || dropTarget_) return;
    dropTarget_ = std::make_unique<TDropTarget>(
        window_, [this](const QWidget* widget) { return TakesTextDrop(widget); },
        [this](const TDroppedItems& items) {
            if (onDropFiles_) onDropFiles_(this, items);
        });
}

void TForm::SetKeyPreview(bool preview) {
    keyPreview_ = preview;
    UpdateKeyFilter();
}

void TForm::SetOnKeyDown(TKeyEvent handler) {
    onKeyDown_ = std::move(handler);
    UpdateKeyFilter();
}

void TForm::UpdateKeyFilter() {
    if (keyPreview_ && onKeyDown_) {
        if (!keyFilter_) keyFilter_ = std::make_unique<KeyFilter>(this);
    } else {
        keyFilter_.reset();
    }
}

bool TForm::KeyPressed(TKeyCode& key, TShiftState shift) {
    CallHandler([&] {
        if (onKeyDown_) onKeyDown_(this, key, shift);
    });
    return key == 0;
}

void TForm::Close() { window_->close(); }

bool TForm::Visible() const { return window_->isVisible(); }

void TForm::DoCreate() {
    CallHandler([this] {
        if (onCreate_) onCreate_(this);
    });
}

void TForm::ReadDescription(std::string_view text, const AnsiString& sourceName, const TPublishedTable& published) {
    ReadComponent(*this, RegisterFormClass(), published, text, sourceName);
}

namespace {

// Changes one part of a form's font.
template <class F>
TPropertyReader FontPart(F change) {
    return [change](TComponent& c, const TStreamValue& v, const TReader& r) {
        auto& form = static_cast<TForm&>(c);
        TFont font = form.Font();
        change(font, v, r);
        form.SetFont(font);
    };
}

}  // namespace

const TComponentClass& RegisterFormClass() {
    static TComponentClass& registered = []() -> TComponentClass& {
        TComponentClass& form = RegisterComponentClass("TForm", &RegisterControlClass(), nullptr);
        form.AcceptsChildren();
        form.Property("Caption", [](TComponent& c, const TStreamValue& v, const TReader& r) {
            static_cast<TForm&>(c).SetCaption(r.AnsiText(v));
        });
        form.Property("Position", [](TComponent& c, const TStreamValue& v, const TReader& r) {
            const AnsiString name = r.Identifier(v);
            if (SameName(name, "poDesigned"))
                static_cast<TForm&>(c).SetPosition(poDesigned);
            else if (SameName(name, "poScreenCenter"))
                static_cast<TForm&>(c).SetPosition(poScreenCenter);
            else
                r.Fail("Unknown position " + name);
        });
        form.Property("Color", [](TComponent& c, const TStreamValue& v, const TReader& r) {
            static_cast<TForm&>(c).SetColor(ReadColor(v, r));
        });
        form.Property("Font.Charset", FontPart([](TFont& f, const TStreamValue& v, const TReader& r) {
            f.Charset = ReadCharset(v, r);
        }));
        form.Property("Font.Color", FontPart([](TFont& f, const TStreamValue& v, const TReader& r) {
            f.Color = ReadColor(v, r);
        }));
        form.Property("Font.Height", FontPart([](TFont& f, const TStreamValue& v, const TReader& r) {
            f.Height = r.Integer(v);
        }));
        form.Property("Font.Name", FontPart([](TFont& f, const TStreamValue& v, const TReader& r) {
            f.Name = r.AnsiText(v);
        }));
        form.Property("Font.Style", FontPart([](TFont& f, const TStreamValue& v, const TReader& r) {
            f.Style = ReadFontStyles(v, r);
        }));
        EventProperty(form, "OnCreate", &TForm::SetOnCreate);
        BooleanProperty(form, "KeyPreview", &TForm::SetKeyPreview);
        EventProperty(form, "OnKeyDown", &TForm::SetOnKeyDown);
        // The pixels per inch the description was made at: places scale by
        // the text height, which already follows them.
        form.Property("PixelsPerInch", [](TComponent&, const TStreamValue& v, const TReader& r) { r.Integer(v); });
        IntegerProperty(form, "TextHeight", &TForm::SetDesignTextHeight);
        form.OnLoaded([](TComponent& c) { static_cast<TForm&>(c).Loaded(); });
        return form;
    }();
    return registered;
}
