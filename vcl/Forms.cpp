/*
 * Runs forms on Qt: builds a form's window, applies its geometry, font and colours, shows errors
 * and drives the message loop. A form is a scroll area around a client panel; the window's show
 * and close events come back to the form, and closing the main form quits the loop. The
 * application deletes the forms it owns and keeps a queue of deferred actions, which with the
 * toolkit running start from a zero timer once no handler is active. Initialize comes before a
 * form is made, Run blocks until the loop ends, and forms are destroyed before the toolkit.
 */
#include "Forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <iostream>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "vcl/QtBridge.h"
#include "vcl/Startup.h"

namespace {

QString ToQt(const AnsiString& text) { return QString::fromStdU16String(AnsiToWide(text)); }

QColor ToQColor(TColor color) {
    const QPalette palette = QApplication::palette();
    switch (color) {
        case clBtnFace: return palette.color(QPalette::Button);
        case clBtnText: return palette.color(QPalette::ButtonText);
        case clWindow: return palette.color(QPalette::Base);
        case clWindowText: return palette.color(QPalette::WindowText);
        default: {
            const auto rgb = static_cast<uint32_t>(color);
            return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                          static_cast<int>((rgb >> 16) & 0xFF));
        }
    }
}

// The font's family where the system has it, else the system's sans font.
QFont ToQFont(const TFont& font) {
    QFont f;
    const QString family = ToQt(font.Name);
    if (QFontDatabase::hasFamily(family)) {
        f.setFamily(family);
    } else {
        f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setStyleHint(QFont::SansSerif);
    }
    if (font.Height < 0) {
        f.setPixelSize(-font.Height);
    } else if (font.Height > 0) {
        // A cell height: the em size that gives it.
        QFont probe = f;
        // The cell is measured at 100 pixels and scaled back with rounding: for height 16 and a
        // measured cell of 117, (1600 + 58) / 117 gives 14.
        probe.setPixelSize(100);
        const int cell = QFontMetrics(probe).height();
        f.setPixelSize(std::max(1, cell > 0 ? (font.Height * 100 + cell / 2) / cell : font.Height));
    }
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    return f;
}

bool IsPathSeparator(QStringView cluster) { return cluster == u"/" || cluster == u"\\"; }

// The text as the error box shows it: a word that holds a '/' or a '\' (a
// path) may break only after one of them. A word joiner stands between its
// other characters, a zero-width space after each separator; both are
// invisible.
QString BreakPathsAtSeparators(const QString& text) {
    QString shown;
    shown.reserve(text.size() * 2);
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && !text[end].isSpace()) ++end;
        const QString word = text.mid(i, end - i);
        if (!word.contains(QLatin1Char('/')) && !word.contains(QLatin1Char('\\'))) {
            shown += word;
        } else {
            // Going by grapheme keeps a joiner from landing between a base letter and its accents.
            // "a/b" becomes a, word joiner, /, zero-width space, b. toNextBoundary gives -1 after
            // the end, which stops the loop.
            QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, word);
            qsizetype start = 0;
            bool afterSeparator = false;
            for (qsizetype next = clusters.toNextBoundary(); next > start; next = clusters.toNextBoundary()) {
                const QStringView cluster = QStringView(word).mid(start, next - start);
                if (start > 0) shown += afterSeparator ? QChar(0x200B) : QChar(0x2060);
                shown += cluster;
                afterSeparator = IsPathSeparator(cluster);
                start = next;
            }
        }
        for (i = end; i < text.size() && text[i].isSpace(); ++i) shown += text[i];
    }
    return shown;
}

// Qt's message box with the copy key of the platform box: Ctrl+C puts the
// caption, the text and the buttons on the clipboard.
class ErrorMessageBox : public QMessageBox {
public:
    ErrorMessageBox(const QString& title, const QString& text, QWidget* parent)
        : QMessageBox(QMessageBox::Critical, title, BreakPathsAtSeparators(text), QMessageBox::Ok, parent),
          plainText_(text) {
        setTextFormat(Qt::PlainText);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            const QString rule = QStringLiteral("---------------------------\n");
            QString buttons;
            for (QAbstractButton* b : this->buttons()) buttons += b->text().remove(QLatin1Char('&')) + QLatin1String("   ");
            QGuiApplication::clipboard()->setText(rule + windowTitle() + QLatin1Char('\n') + rule + plainText_ +
                                                  QLatin1Char('\n') + rule + buttons + QLatin1Char('\n') + rule);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    // The text without the invisible break marks of the shown one, so that a copied path can be
    // pasted and used.
    QString plainText_;
};

// The toolkit's application: it dispatches input to the handlers, which the
// library guards itself; this last guard only keeps an exception that slipped
// through from leaving the message loop.
class VclApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            Application->HandleException(std::current_exception());
            return false;
        }
    }
};

// Null before Initialize and after Shutdown; the code below tests it to see whether windows and
// timers can be used.
VclApplication* toolkit = nullptr;

TApplication theApplication;

}  // namespace

TApplication* Application = &theApplication;

// The window of a form: a scroll area, so that a window made smaller than
// its controls shows scroll bars, around the client panel that the controls
// are placed on.
struct TFormWindow : QScrollArea {
    // Cleared by ~TForm, so that an event the window gets while it is torn down does not reach the
    // dying form.
    TForm* form;
    explicit TFormWindow(TForm* f) : form(f) {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint);
        setFrameShape(QFrame::NoFrame);
        // The panel grows with the window, but not below the minimum size ChildrenChanged gives
        // it; in a smaller window the scroll bars appear.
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
        // The base class sees the event first; a close that was refused does not count as closed.
        if (form && event->isAccepted()) form->WindowClosed();
    }
};

// Takes every drag over a form's window, whichever of its widgets is under
// the cursor, so that nothing dropped there reaches a control (the HTML view
// would open a dropped file or address itself), except a text dragged onto a
// text box. Installed on the toolkit's application, since a drag goes to the
// widget under the cursor.
class DropTarget : public QObject {
public:
    explicit DropTarget(TForm& form) : form_(form) {
        // Qt offers a drag to the nearest widget, going up from the cursor, that accepts drops;
        // with the window accepting, there is one everywhere.
        WindowOf(form)->setAcceptDrops(true);
        qApp->installEventFilter(this);
    }
    ~DropTarget() override {
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget || widget->window() != WindowOf(form_)) return false;
        auto* drag = static_cast<QDropEvent*>(event);
        const QMimeData* data = drag->mimeData();
        // A false here leaves the event to the widget: a text goes into a text box, while URLs are
        // taken even over one.
        if (!data || (!data->hasUrls() && IsTextBox(widget))) return false;
        // A copy, never a move: the source keeps what it gave.
        const Qt::DropAction action = drag->possibleActions() & Qt::CopyAction ? Qt::CopyAction
                                      : drag->possibleActions() & Qt::LinkAction ? Qt::LinkAction
                                                                                  : Qt::IgnoreAction;
        if (action == Qt::IgnoreAction) {
            drag->ignore();
            return true;
        }
        drag->setDropAction(action);
        drag->accept();
        if (type == QEvent::Drop) {
            // The handler runs once the drop is over, so that its error box
            // does not hold up the program the drag came from.
            QPointer<TFormWindow> window = static_cast<TFormWindow*>(WindowOf(form_));
            // Items reads the data now, because it is valid only during the event. The form is
            // found again through the window: it may be gone, or its handler cleared, by the time
            // the action runs.
            Application->Queue([window, items = Items(*data)] {
                if (window && window->form && window->form->onDropFiles_)
                    window->form->onDropFiles_(window->form, items);
            });
        }
        return true;
    }

private:
    static bool IsTextBox(const QWidget* widget) {
        if (qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QLineEdit*>(widget)) return true;
        // A multi-line editor receives drags on its viewport, a child widget, so the parent is
        // looked at too; the test on viewport() leaves out its other children.
        const auto* area = widget->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(widget->parentWidget())
                                                  : nullptr;
        return area && area->viewport() == widget && qobject_cast<const QPlainTextEdit*>(area);
    }

    static TDroppedItems Items(const QMimeData& data) {
        TDroppedItems items;
        for (const QUrl& url : data.urls()) {
            if (url.isLocalFile())
                items.files.push_back(url.toLocalFile().toStdU16String());
            else
                items.others.push_back(url.toDisplayString().toStdU16String());
        }
        if (!data.hasUrls()) {
            if (data.hasText())
                items.others.push_back(data.text().toStdU16String());
            else
                items.others.push_back(data.formats().value(0, QStringLiteral("nothing")).toStdU16String());
        }
        return items;
    }

    TForm& form_;
};

QWidget* WindowOf(const TForm& form) { return WidgetOf(form); }
QWidget* ClientOf(const TForm& form) { return form.ClientNative().widget.data(); }

// The window gets a pointer to a form still under construction, so TFormWindow's constructor only
// stores it. setWidget makes the panel a child of the window, which from then on deletes it. The
// last two calls bring the fields' default colour and font to the widgets.
TForm::TForm(TComponent* owner)
    : TWinControl(owner, std::make_unique<NativeControl>(new TFormWindow(this))),
      window_(static_cast<TFormWindow*>(WidgetOf(*this))),
      client_(std::make_unique<NativeControl>(new QWidget)) {
    QWidget* client = client_->widget.data();
    client->setAutoFillBackground(true);
    client->setFocusPolicy(Qt::NoFocus);
    window_->setWidget(client);
    SetColor(color_);
    SetFont(font_);
}

// The order matters: the window forgets the form first, so its events stop there; the application
// then drops its main form pointer if it is this one; the components go last, newest first, while
// the form's own members still exist. The loop relies on a deleted component leaving the list.
TForm::~TForm() {
    window_->form = nullptr;
    if (Application) Application->FormDestroyed(this);
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

NativeControl& TForm::ClientNative() const { return *client_; }

void TForm::SetCaption(const AnsiString& caption) {
    caption_ = caption;
    window_->setWindowTitle(ToQt(caption));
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
    // native window exists, and again once it is shown.
    window_->winId();
    // resize() takes the size without the frame, move() the corner with it. With side margins of 8
    // each, a stored width of 400 gives 384; max keeps the size at 1 or more.
    const QMargins m = window_->windowHandle() ? window_->windowHandle()->frameMargins() : QMargins();
    window_->resize(std::max(1, width_ - m.left() - m.right()), std::max(1, height_ - m.top() - m.bottom()));
    window_->move(left_, top_);
}

void TForm::WindowShown() {
    if (shownOnce_) return;
    shownOnce_ = true;
    // The zero timer waits until the show event is over, when the frame margins may have become
    // known; with window_ as its context it is dropped if the window is destroyed. Later shows
    // skip this and leave the window where the user put it.
    QTimer::singleShot(0, window_, [this] { ApplyGeometry(); });
}

void TForm::WindowClosed() {
    // Needed because Initialize turns off Qt's own quitting when the last window closes.
    if (Application && Application->MainForm() == this) QCoreApplication::quit();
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
            // For a design height of 12 and a measured 15, a width of 400 becomes 500. The form's
            // place on the screen is not scaled. The design height is kept, so a second call would
            // scale again: call this once per description.
            ScaleControls(measured, designTextHeight_);
            width_ = MulDiv(width_, measured, designTextHeight_);
            height_ = MulDiv(height_, measured, designTextHeight_);
        }
    }
    ApplyGeometry();
}

void TForm::ChildrenChanged() {
    // Starts at 0, so a form with no controls gets no minimum. A control at left 300 with width 80
    // asks for at least 380.
    int right = 0;
    int bottom = 0;
    for (const TControl* c : TabList()) {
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

void TForm::SetOnDropFiles(TDropFilesEvent handler) {
    onDropFiles_ = std::move(handler);
    if (onDropFiles_ && !dropTarget_) dropTarget_ = std::make_unique<DropTarget>(*this);
}

void TForm::Close() { window_->close(); }

bool TForm::Visible() const { return window_->isVisible(); }

void TForm::DoCreate() {
    Application->CallHandler([this] {
        if (onCreate_) onCreate_(this);
    });
}

void TForm::ReadFormText(std::string_view text, const AnsiString& sourceName, const TPublishedTable& published) {
    RegisterStandardClasses();
    ReadComponent(*this, *FindComponentClass("TForm"), published, text, sourceName);
}

TApplication::TApplication() : exeName_(ProgramPath()) {}

TApplication::~TApplication() { Shutdown(); }

void TApplication::Initialize(int& argc, char** argv, TDiagnostics diagnostics) {
    if (toolkit) return;
    RequireDisplay();
    KeepShaderCachesInMemory();
    if (diagnostics == TDiagnostics::Errors) ShowOnlyErrors();
    PrepareHtmlEngine();
    // QApplication keeps references to argc and argv, so the caller's must outlive it.
    toolkit = new VclApplication(argc, argv);
    // Otherwise closing an error box while no form is visible could end the loop.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::Run() {
    if (toolkit && mainForm_) {
        mainForm_->Show();
        QApplication::exec();
    }
    DestroyForms();
}

void TApplication::DestroyForms() {
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

void TApplication::Shutdown() {
    // Widgets must be gone before the QApplication is. A second call, as from the destructor,
    // finds no forms and a null toolkit and does nothing.
    DestroyForms();
    delete toolkit;
    toolkit = nullptr;
}

AnsiString TApplication::Title() const { return ApplicationTitle(exeName_); }

void TApplication::FormDestroyed(TForm* form) {
    if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
    try {
        ShowException(ExceptionMessage(error));
    } catch (...) {
        // Nothing can be shown; the loop goes on.
    }
}

void TApplication::ShowException(const AnsiString& message) {
    const AnsiString caption = Title();
    const AnsiString text = ErrorBoxMessage(message);
    if (errorBox_) {
        errorBox_(caption, text);
        return;
    }
    if (!toolkit) {
        std::cerr << caption << ": " << text << '\n';
        return;
    }
    QWidget* parent = QApplication::activeWindow();
    if (!parent && mainForm_ && mainForm_->Visible()) parent = WindowOf(*mainForm_);
    ErrorMessageBox box(ToQt(caption), ToQt(text), parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TApplication::Queue(std::function<void()> action) {
    if (!toolkit) {
        CallHandler(action);
        return;
    }
    queued_.push_back(std::move(action));
    // Inside a handler nothing is scheduled, since LeaveHandler does it at the end; runScheduled_
    // keeps a single timer pending however many actions are added.
    if (!InHandler() && !runScheduled_) {
        runScheduled_ = true;
        QTimer::singleShot(0, toolkit, [this] { RunQueued(); });
    }
}

// Nested handlers count down: from depth 2 to 1 nothing happens, from 1 to 0 the waiting actions
// are scheduled.
void TApplication::LeaveHandler() noexcept {
    // The actions queued meanwhile run once the outermost handler has ended.
    if (--handlerDepth_ == 0 && !queued_.empty() && toolkit && !runScheduled_) {
        runScheduled_ = true;
        QTimer::singleShot(0, toolkit, [this] { RunQueued(); });
    }
}

void TApplication::RunQueued() noexcept {
    // Cleared first, so that after the early return, or from within the actions, a new timer can
    // be set.
    runScheduled_ = false;
    // Inside an error box's loop: LeaveHandler schedules the run again.
    if (InHandler()) return;
    // The batch is taken out before it runs: an action that queues another adds to the emptied
    // queued_, not to the vector being walked, and the new one waits for the next timer.
    std::vector<std::function<void()>> actions;
    actions.swap(queued_);
    for (const auto& action : actions) CallHandler(action);
}

TApplication::ErrorBox TApplication::SetErrorBox(ErrorBox box) {
    // After the swap box holds the former one, which the caller can set again later; passing an
    // empty box brings back the standard one.
    std::swap(box, errorBox_);
    return box;
}
